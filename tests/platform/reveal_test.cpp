/*
 * Checks how a path is turned into what a file manager is given: a select argument for Explorer,
 * an escaped file URI, or a folder to open instead.
 */
#include "platform/reveal.h"

#include <gtest/gtest.h>

using namespace quiren;

namespace {

TEST(Reveal, ExplorerGetsOneSelectArgumentWithBackslashes) {
  EXPECT_EQ(explorer_select_argument("C:/Docs/a b/read me.md"), "/select,C:\\Docs\\a b\\read me.md");
  EXPECT_EQ(explorer_select_argument("C:\\Docs\\x.md"), "/select,C:\\Docs\\x.md");
  EXPECT_EQ(explorer_select_argument("rel/x.md"), "/select,rel\\x.md");  // not made absolute
}

// Escaping works on bytes, so the two UTF-8 bytes C3 A9 become %C3%A9, and an unescaped # would
// start a fragment.
TEST(Reveal, FileManagerGetsAnEscapedUriOfAnAbsolutePath) {
  EXPECT_EQ(file_uri("/home/ana/read me #1.md"), "file:///home/ana/read%20me%20%231.md");
  EXPECT_EQ(file_uri("/tmp/caf\xC3\xA9.md"), "file:///tmp/caf%C3%A9.md");
  EXPECT_EQ(file_uri("notes/x.md"), std::nullopt);
  EXPECT_EQ(file_uri(""), std::nullopt);
}

// A relative folder starting with a dash gets "./" in front, so it can't be read as an option.
TEST(Reveal, FallbackOpensTheParentFolderNeverAnOption) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (auto [path, folder] : std::vector<Case>{{"/home/ana/x.md", "/home/ana"},
                                               {"/x.md", "/"},
                                               {"/home/ana/dir/", "/home/ana"},
                                               {"x.md", "."},
                                               {"notes/x.md", "notes"},
                                               {"--help/x.md", "./--help"},
                                               {"-x/y.md", "./-x"}}) {
    EXPECT_EQ(folder_to_open(path), folder) << path;
  }
}

}  // namespace
