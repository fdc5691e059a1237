#include <gtest/gtest.h>

#include "export/export_images.h"
#include "shell/common/local_files.h"

namespace {

// An exported page embeds exactly the images the reader would have shown.
TEST(ExportImageCap, SameAsThePagesImageRoute) {
  EXPECT_EQ(quiren::kMaxExportImageBytes, quiren::kMaxDocImageBytes);
}

}  // namespace
