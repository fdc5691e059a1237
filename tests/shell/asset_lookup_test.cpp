/*
 * Checks which asset answers a request path and which MIME type a file name gets. The lookup cases
 * run as one parameterized test against a small fixed table, each comparing the path of the entry
 * found with the expected one. A separate test uses a table without /index.html, where the last
 * fallback has nothing to return. The MIME checks need no table, since the type comes from the
 * path alone.
 */
#include <gtest/gtest.h>

#include <array>

#include "shell/common/assets.h"

using namespace quiren;

namespace {

// One shared byte is enough, because the lookups are judged by path and the content is never read.
const unsigned char kBytes[] = {0};
const std::array<Asset, 4> kTable{{
    {"/index.html", "text/html", 1, kBytes, 1},
    {"/assets/app-1a2b.js", "text/javascript", 1, kBytes, 1},
    {"/guide.html", "text/html", 1, kBytes, 1},
    {"/docs/index.html", "text/html", 1, kBytes, 1},
}};

struct LookupCase {
  const char* request;
  const char* served;
};

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

// An exact path wins. Otherwise "/guide" finds "/guide.html", "/docs" finds "/docs/index.html",
// and "/settings/themes", which matches no entry in either form, ends at "/index.html".
TEST_P(AssetLookup, FallsBackThroughHtmlThenIndexThenThePage) {
  const Asset* a = find_asset(kTable, GetParam().request);
  // Must be an ASSERT: the next line dereferences the pointer.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->path, GetParam().served);
}

INSTANTIATE_TEST_SUITE_P(Paths, AssetLookup,
                         ::testing::Values(LookupCase{"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
                                           LookupCase{"/index.html", "/index.html"},
                                           LookupCase{"/guide", "/guide.html"}, LookupCase{"/docs", "/docs/index.html"},
                                           LookupCase{"/", "/index.html"}, LookupCase{"", "/index.html"},
                                           LookupCase{"/settings/themes", "/index.html"},
                                           LookupCase{"/ASSETS/app-1a2b.js", "/index.html"},  // exact, case-sensitive
                                           LookupCase{"/../etc/passwd", "/index.html"}));

TEST(AssetLookup, TableWithoutThePageFindsNothingForUnknownPaths) {
  std::array<Asset, 1> only_script{{{"/app.js", "text/javascript", 1, kBytes, 1}}};
  EXPECT_EQ(find_asset(only_script, "/missing"), nullptr);
  EXPECT_NE(find_asset(only_script, "/app.js"), nullptr);
}

TEST(MimeTypes, FollowTheExtensionCaseInsensitively) {
  struct Case {
    const char* path;
    const char* mime;
  };
  // Only the last extension of the file name counts: "archive.tar.gz" is judged by "gz", and the
  // dot in the folder "assets.d" gives "noext" no type.
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-x.js", "text/javascript"},
      {"/assets/chunk.mjs", "text/javascript"},
      {"/assets/index-x.css", "text/css"},
      {"/assets/grammar.json", "application/json"},
      {"/assets/onig.wasm", "application/wasm"},
      {"/assets/icon.svg", "image/svg+xml"},
      {"/assets/inter-latin-400.woff2", "font/woff2"},
      {"/assets/font.woff", "font/woff"},
      {"/assets/photo.JPG", "image/jpeg"},
      {"/favicon.ico", "image/x-icon"},
      {"/assets/readme", "application/octet-stream"},
      {"/assets.d/noext", "application/octet-stream"},
      {"/assets/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.mime) << c.path;
  EXPECT_TRUE(is_text_mime("text/javascript"));
  EXPECT_TRUE(is_text_mime("application/json"));
  EXPECT_FALSE(is_text_mime("font/woff2"));
  EXPECT_FALSE(is_text_mime("application/wasm"));
}

}  // namespace
