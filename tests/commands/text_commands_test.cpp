/*
 * Drives open_file, text_open, text_lines and text_search through core.call on files written to a
 * temporary folder. One test grows a text just past kTextReplyCap and checks that the capped
 * reply, the metadata, the line windows and the search agree on the same line count. The others
 * check that small files get no extra fields, that failures carry the message open_file gives, and
 * that a rewritten file is counted anew.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/parsers.h"
#include "support/test_support.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

// A failed reply is recorded with EXPECT, which does not stop the test; the caller then goes on
// with a null Json.
Json ok(const Reply& r) {
  EXPECT_TRUE(r.ok()) << r.message();
  return r.ok() ? Json::parse(r.json()) : Json();
}

}  // namespace

// A text past the reply cap: open_file gives its head and says so, and the windowed commands
// reach every line of it, find included.
TEST(TextCommands, LargeTextOpensCappedAndPagesThroughWindows) {
  quiren::testing::FreshCore core;
  TempDir dir;
  std::string text;
  // Ends as the total line count. Entry n sits on line n, counted from zero, so the closing line
  // has index lines - 1.
  int lines = 0;
  while (text.size() <= kTextReplyCap + 1000) text += "entry " + std::to_string(lines++) + " of the log\n";
  text += "the very last line";
  ++lines;
  auto file = dir.write("big.log", text);

  Json opened = ok(core.call("open_file", {{"path", file.string()}}));
  EXPECT_EQ(opened["format"], "Plaintext");
  const Json& data = opened["data"];
  EXPECT_EQ(data["truncated"], true);
  EXPECT_EQ(data["total_bytes"], text.size());
  EXPECT_EQ(data["line_count"], lines);
  EXPECT_EQ(data["encoding"], "utf-8");
  EXPECT_TRUE(text.starts_with(data["text"].get<std::string>()));

  Json meta = ok(core.call("text_open", {{"path", file.string()}}));
  EXPECT_EQ(meta["line_count"], lines);
  EXPECT_EQ(meta["total_bytes"], text.size());
  EXPECT_EQ(meta["encoding"], "utf-8");

  // Asks for ten lines where two remain: the window is clipped at the end of the text instead of
  // failing.
  Json end = ok(core.call("text_lines", {{"path", file.string()}, {"start", lines - 2}, {"count", 10}}));
  EXPECT_EQ(end["lines"].dump(), "[\"entry " + std::to_string(lines - 2) + " of the log\",\"the very last line\"]");
  EXPECT_EQ(end["cut"].dump(), "[]");
  EXPECT_EQ(end["start"], lines - 2);
  EXPECT_EQ(end["line_count"], lines);

  // The query differs from the text in case, so this hit shows that matching ignores case unless
  // case_sensitive is set.
  Json found = ok(core.call("text_search", {{"path", file.string()}, {"query", "VERY LAST"}}));
  EXPECT_EQ(found["lines"].dump(), "[" + std::to_string(lines - 1) + "]");
  EXPECT_EQ(found["ordinals"].dump(), "[0]");
  EXPECT_EQ(found["more"], false);
  Json exact =
      ok(core.call("text_search", {{"path", file.string()}, {"query", "VERY LAST"}, {"case_sensitive", true}}));
  EXPECT_EQ(exact["lines"].dump(), "[]");
}

// Under the cap open_file keeps its reply as it was: no new fields.
TEST(TextCommands, SmallTextsKeepTheirReply) {
  quiren::testing::FreshCore core;
  TempDir dir;
  const char* cases[][2] = {{"a.txt", "one\ntwo\n"}, {"a.py", "print(1)\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    auto file = dir.write(c[0], c[1]);
    Json opened = ok(core.call("open_file", {{"path", file.string()}}));
    EXPECT_FALSE(opened["data"].contains("truncated"));
    EXPECT_FALSE(opened["data"].contains("total_bytes"));
    // The comparison counts as 1 for a.py and 0 for a.txt, giving 2 - 1 = 1 and 2 - 0 = 2. A final
    // newline does not start another line.
    EXPECT_EQ(opened["data"]["line_count"], 2 - (std::string(c[0]) == "a.py"));
  }
}

// Errors come back in the words open_file uses, and a changed file is indexed again.
TEST(TextCommands, ErrorsAndAChangedFile) {
  quiren::testing::FreshCore core;
  TempDir dir;
  for (const char* name : {"bad.txt", "bad.rs"}) {
    SCOPED_TRACE(name);
    auto bad = dir.write(name, "fine\n\xC3(\n");
    const std::string expected = core.call("open_file", {{"path", bad.string()}}).message();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(core.call("text_open", {{"path", bad.string()}}).message(), expected);
    EXPECT_EQ(core.call("text_lines", {{"path", bad.string()}, {"start", 0}, {"count", 1}}).message(), expected);
  }
  EXPECT_EQ(core.call("text_open", {{"path", (dir / "gone.txt").string()}}).message(),
            core.call("open_file", {{"path", (dir / "gone.txt").string()}}).message());

  auto file = dir.write("grow.txt", "a\nb\n");
  EXPECT_EQ(ok(core.call("text_open", {{"path", file.string()}}))["line_count"], 2);
  // The size changes too, from 4 to 15 bytes, so the rewrite is visible even if both writes share
  // a timestamp.
  dir.write("grow.txt", "a\nb\nc and more\n");
  EXPECT_EQ(ok(core.call("text_open", {{"path", file.string()}}))["line_count"], 3);
  EXPECT_EQ(ok(core.call("text_lines", {{"path", file.string()}, {"start", 2}, {"count", 1}}))["lines"].dump(),
            "[\"c and more\"]");
}
