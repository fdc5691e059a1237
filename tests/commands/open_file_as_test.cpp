#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

// "café au lait, naïve" in Latin-1: é and ï are single bytes that are not UTF-8.
constexpr std::string_view kLatin1 = "caf\xE9 au lait, na\xEFve, cr\xE8me br\xFBl\xE9\x65, \xE0 la fran\xE7\x61ise.\n";

TEST(OpenFileAs, ConvertsInMemoryAndLeavesTheFileAlone) {
  quiren::testing::FreshCore core;
  TempDir dir;
  auto js = dir.write("legacy.js", std::string("// ") + std::string(kLatin1));
  auto txt = dir.write("notes.txt", kLatin1);

  // open_file keeps its own contract: the encoding error, unchanged.
  EXPECT_EQ(core.call("open_file", {{"path", js.string()}}).message().rfind("encoding error: ", 0), 0u);

  Reply detected = core.call("detect_encoding", {{"path", js.string()}});
  ASSERT_TRUE(detected.ok()) << detected.message();
  Json d = Json::parse(detected.json());
  EXPECT_FALSE(d["utf8"].get<bool>());
  ASSERT_TRUE(d["encoding"].is_string());
  std::string encoding = d["encoding"];
  // ICU names Western European text one of these two; both read these bytes the same way.
  EXPECT_TRUE(encoding == "ISO-8859-1" || encoding == "windows-1252") << encoding;

  Reply code = core.call("open_file_as", {{"path", js.string()}, {"encoding", encoding}});
  ASSERT_TRUE(code.ok()) << code.message();
  Json c = Json::parse(code.json());
  EXPECT_EQ(c["format"], "Code");
  EXPECT_EQ(c["data"]["raw"], "// café au lait, naïve, crème brûlée, à la française.\n");

  Reply plain = core.call("open_file_as", {{"path", txt.string()}, {"encoding", "ISO-8859-1"}});
  ASSERT_TRUE(plain.ok()) << plain.message();
  Json p = Json::parse(plain.json());
  EXPECT_EQ(p["data"]["text"], "café au lait, naïve, crème brûlée, à la française.\n");
  // The footer tells what the text was read as.
  EXPECT_EQ(p["data"]["encoding"], "ISO-8859-1");

  // Never written: the bytes on disk are what they were.
  EXPECT_EQ(quiren::testing::read_text(txt), kLatin1);
}

TEST(OpenFileAs, ReportsFailuresAsMessages) {
  quiren::testing::FreshCore core;
  TempDir dir;
  auto txt = dir.write("notes.txt", kLatin1);
  auto utf8 = dir.write("plain.txt", "already fine\n");
  struct Case {
    std::string path, encoding, message_prefix;
  };
  const Case cases[] = {
      {txt.string(), "no-such-charset", "unknown encoding: no-such-charset"},
      {txt.string(), "", "unknown encoding: "},
      {(dir / "gone.txt").string(), "ISO-8859-1", "Failed to read file: No such file or directory"},
      {(dir / "photo.jpeg").string(), "ISO-8859-1", "Failed to read file: "},
  };
  for (const auto& c : cases) {
    Reply r = core.call("open_file_as", {{"path", c.path}, {"encoding", c.encoding}});
    ASSERT_FALSE(r.ok()) << c.path << " as " << c.encoding;
    EXPECT_EQ(r.message().rfind(c.message_prefix, 0), 0u) << r.message();
  }
  dir.write("photo.jpeg", kLatin1);
  EXPECT_EQ(core.call("open_file_as", {{"path", (dir / "photo.jpeg").string()}, {"encoding", "ISO-8859-1"}}).message(),
            "unsupported format");
  // A file that is UTF-8 already has nothing to offer.
  Json d = Json::parse(core.call("detect_encoding", {{"path", utf8.string()}}).json());
  EXPECT_TRUE(d["utf8"].get<bool>());
  EXPECT_TRUE(d["encoding"].is_null());
}

}  // namespace
