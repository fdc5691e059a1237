#include "formats/text_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/format_error.h"
#include "formats/parsers.h"
#include "formats/text_lines.h"
#include "support/test_support.h"
#include "util/text.h"
#include "util/utf8.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

std::vector<std::string> all_lines(const TextFile& file, std::size_t max_line_bytes = 1 << 20) {
  std::vector<std::string> out;
  for (auto& line : file.read_lines(0, file.index().line_count(), max_line_bytes)) out.push_back(line.text);
  return out;
}

std::string encoding_error(const std::string& path, std::string_view prefix) {
  try {
    build_text_index(path, prefix);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "no error";
}

std::string plaintext_error(std::string_view bytes) {
  try {
    parse_plaintext(bytes, "t.txt");
  } catch (const FormatError& e) {
    return e.what();
  }
  return "no error";
}

// Hands a text out in pieces of `size` bytes, as a file is read.
ChunkSource pieces(const std::string& text, std::size_t size) {
  auto at = std::make_shared<std::size_t>(0);
  return [&text, size, at]() -> std::string_view {
    std::string_view rest = std::string_view(text).substr(std::min(*at, text.size()));
    rest = rest.substr(0, size);
    *at += rest.size();
    return rest;
  };
}

struct Found {
  std::vector<std::uint64_t> lines;
  std::vector<std::uint32_t> ordinals;
  bool more = false;
};

Found search(const TextFile& file, std::string_view query, bool case_sensitive, std::size_t max = 1000) {
  Found f;
  for (const auto& m : file.search(query, case_sensitive, max, f.more)) {
    f.lines.push_back(m.line);
    f.ordinals.push_back(m.ordinal);
  }
  return f;
}

}  // namespace

// The index cuts lines exactly where the whole-file line splitting and the line count do: a
// window read through it must never disagree with what the small-file view shows.
TEST(TextIndex, LinesAgreeWithTheWholeTextSplitting) {
  TempDir dir;
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},                        // empty file
      {"\n", {""}},                    // one empty line
      {"\n\n", {"", ""}},              //
      {"a\nb\n", {"a", "b"}},          //
      {"a\nb", {"a", "b"}},            // no final line end
      {"a\r\nb\r\n", {"a", "b"}},      // CRLF
      {"a\r\n\r\nb", {"a", "", "b"}},  // CRLF, an empty line, no final line end
      {"a\rb\n\r", {"a\rb", "\r"}},    // a lone CR stays in its line
      {"\xC3\xA9t\xC3\xA9\n\xE6\x97\xA5\n", {"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5"}},  // multi-byte text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    auto path = dir.write("t.txt", c.text);
    TextFile file(path.string(), build_text_index(path.string()));
    EXPECT_EQ(all_lines(file), c.lines);
    EXPECT_EQ(file.index().line_count(), text::line_count(c.text));
    EXPECT_EQ(file.index().file_size, std::string_view(c.text).size());
    std::vector<std::string> split;
    for (const TextLine& l : split_lines(c.text)) split.emplace_back(l.content);
    EXPECT_EQ(all_lines(file), split);
    TextIndex in_memory = build_text_index_from_text(c.text);
    EXPECT_EQ(in_memory.starts, file.index().starts);
  }
}

// Windows: the requested run of lines, fewer at the end, none past it; a line longer than what
// one line carries is cut at a character boundary and says so; lines longer than the read
// buffer and many lines across buffers land in the right places.
TEST(TextIndex, WindowsAtTheEndsAndOverlongLines) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 300000; ++i) text += "line " + std::to_string(i) + "\r\n";
  const std::string wide(3 << 20, 'w');  // longer than a read buffer
  text += wide + "\n";
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";  // 200 bytes of two-byte characters
  text += accents + "\nlast";
  auto path = dir.write("big.log", text);
  TextFile file(path.string(), build_text_index(path.string()));
  ASSERT_EQ(file.index().line_count(), 300003u);

  struct Window {
    std::uint64_t start, count;
    std::vector<std::string> lines;
  };
  const Window windows[] = {
      {0, 2, {"line 0", "line 1"}},
      {123456, 1, {"line 123456"}},
      {299999, 1, {"line 299999"}},
      {300002, 50, {"last"}},  // a window at the end holds only what is there
      {300003, 5, {}},         // past the end: nothing
      {900000, 5, {}},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.start);
    std::vector<std::string> got;
    for (auto& l : file.read_lines(w.start, w.count, 1 << 22)) {
      EXPECT_FALSE(l.cut);
      got.push_back(l.text);
    }
    EXPECT_EQ(got, w.lines);
  }

  auto long_line = file.read_lines(300000, 1, 1 << 22);
  ASSERT_EQ(long_line.size(), 1u);
  EXPECT_EQ(long_line[0].text, wide);

  // Cut to an odd number of bytes: the two-byte character that would be split is left out.
  struct Cut {
    std::uint64_t line;
    std::size_t max;
    std::size_t kept;
    bool cut;
  };
  const Cut cuts[] = {
      {300001, 51, 50, true}, {300001, 50, 50, true}, {300001, 200, 200, false}, {300000, 1000, 1000, true}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.max);
    auto got = file.read_lines(c.line, 1, c.max);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text.size(), c.kept);
    EXPECT_EQ(got[0].cut, c.cut);
    EXPECT_TRUE(utf8::is_valid(got[0].text));
  }
}

// Invalid UTF-8 anywhere (also right across a read buffer's edge, or cut off at the very end)
// gives the exact words the whole-file parser gives.
TEST(TextIndex, InvalidUtf8GivesTheParsersErrorText) {
  TempDir dir;
  const std::string filler(1 << 20, 'a');
  const std::string cases[] = {
      "ok\n\xFF\n",
      "ok\n\xC3",                               // ends inside a character
      filler.substr(1) + "\xE6\x97" + "x\n",    // a broken character across the buffer edge
      filler.substr(2) + "\xE6\x97\xA5\xFF",    // a good one across it, then a bad byte
      "caf\xC3\xA9\n\xED\xA0\x80 surrogate\n",  // an encoded surrogate
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    auto path = dir.write("bad.txt", bytes);
    const std::string expected = plaintext_error(bytes);
    ASSERT_NE(expected, "no error");
    EXPECT_EQ(encoding_error(path.string(), "UTF-8 decode failed: "), expected);
    try {
      read_text_head(pieces(bytes, 4096), kTextReplyCap, "UTF-8 decode failed: ");
      ADD_FAILURE() << "no error";
    } catch (const FormatError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

// The head of a large text: cut at the last line end within the cap (or at a character
// boundary when the first line is longer), with the whole file's line count and size.
TEST(TextIndex, HeadIsCutAtALineEndWithinTheCap) {
  struct Case {
    std::string text;
    std::size_t cap;
    std::string head;
    bool truncated;
    std::size_t lines;
  };
  const Case cases[] = {
      {"ab\ncd\nef\n", 100, "ab\ncd\nef\n", false, 3},
      {"ab\ncd\nef\n", 9, "ab\ncd\nef\n", false, 3},  // exactly the cap
      {"ab\ncd\nef\n", 8, "ab\ncd\n", true, 3},
      {"ab\ncd\nef", 7, "ab\ncd\n", true, 3},
      {"ab\r\ncd\r\n", 5, "ab\r\n", true, 2},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\n", 5, "\xC3\xA9\xC3\xA9", true, 1},  // one long line: a whole character
      {"", 4, "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " cap " + std::to_string(c.cap));
    for (std::size_t piece : {1u, 3u, 4096u}) {
      TextHead head = read_text_head(pieces(c.text, piece), c.cap);
      EXPECT_EQ(head.head, c.head);
      EXPECT_EQ(head.truncated, c.truncated);
      EXPECT_EQ(head.line_count, c.lines);
      EXPECT_EQ(head.total_bytes, c.text.size());
    }
  }
}

// The streamed open of a text under the cap is the whole-file parse, field for field; above it
// the reply is the head, flagged, with the whole file's line count.
TEST(TextIndex, StreamedOpenKeepsTheReplyUnderTheCapAndFlagsItAbove) {
  const std::string small = "one\ntwo\r\nthree";
  EXPECT_EQ(parse_plaintext_stream(pieces(small, 2), "a.txt").data, parse_plaintext(small, "a.txt").data);
  EXPECT_EQ(parse_code_stream(pieces(small, 2), "a.py").data, parse_code(small, "a.py").data);

  std::string big;
  while (big.size() <= kTextReplyCap) big += "0123456789 abcdefghijklmnopqrstuvwxyz\n";
  big += "tail";
  const ParsedContent text = parse_plaintext_stream(pieces(big, 1 << 16), "big.txt");
  EXPECT_EQ(text.format, "Plaintext");
  EXPECT_EQ(text.data["truncated"], true);
  EXPECT_EQ(text.data["total_bytes"], big.size());
  EXPECT_EQ(text.data["line_count"], text::line_count(big));
  EXPECT_EQ(text.data["encoding"], "utf-8");
  const std::string head = text.data["text"].get<std::string>();
  EXPECT_LE(head.size(), kTextReplyCap);
  EXPECT_TRUE(head.ends_with("\n"));
  EXPECT_TRUE(big.starts_with(head));

  const ParsedContent code = parse_code_stream(pieces(big, 1 << 16), "big.rs");
  EXPECT_EQ(code.data["language"], "rust");
  EXPECT_EQ(code.data["raw"], head);
  EXPECT_EQ(code.data["truncated"], true);
}

// Search: non-overlapping matches in file order with their place in the line; case folded
// unless asked; a match never reaches into a line end; the limit says there is more.
TEST(TextIndex, SearchFindsEveryLineInFileOrder) {
  TempDir dir;
  auto path = dir.write("s.txt",
                        "Alpha alpha ALPHA\r\n"
                        "beta\n"
                        "aaaa\n"
                        "x\r\n"
                        "\xC3\x89t\xC3\xA9 \xC3\xA9T\xC3\x89\n"
                        "alph\n"
                        "a tail alpha");
  TextFile file(path.string(), build_text_index(path.string()));
  struct Case {
    std::string query;
    bool case_sensitive;
    std::vector<std::uint64_t> lines;
    std::vector<std::uint32_t> ordinals;
  };
  const Case cases[] = {
      {"alpha", false, {0, 0, 0, 6}, {0, 1, 2, 0}},
      {"alpha", true, {0, 6}, {0, 0}},
      {"ALPHA", true, {0}, {0}},                     // counted among the matches of this query
      {"aa", false, {2, 2}, {0, 1}},                 // non-overlapping
      {"x\r", false, {}, {}},                        // the CR of "\r\n" is no text
      {"ph\na", false, {}, {}},                      // never across lines
      {"\xC3\xA9t\xC3\xA9", false, {4, 4}, {0, 1}},  // folded beyond ASCII
      {"\xC3\xA9t\xC3\xA9", true, {}, {}},
      {"", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + (c.case_sensitive ? " (case)" : ""));
    Found f = search(file, c.query, c.case_sensitive);
    EXPECT_EQ(f.lines, c.lines);
    EXPECT_EQ(f.ordinals, c.ordinals);
    EXPECT_FALSE(f.more);
  }
  Found limited = search(file, "a", false, 3);
  EXPECT_EQ(limited.lines, (std::vector<std::uint64_t>{0, 0, 0}));
  EXPECT_TRUE(limited.more);
}

// A search over a file larger than one step of reading still finds every line, with each
// line's matches counted from its own start.
TEST(TextIndex, SearchAcrossManyPieces) {
  TempDir dir;
  std::string text;
  std::vector<std::uint64_t> expected;
  for (std::uint64_t i = 0; i < 600000; ++i) {
    text += "row " + std::to_string(i) + (i % 1000 == 999 ? " needle needle\n" : " hay\n");
    if (i % 1000 == 999) expected.insert(expected.end(), {i, i});
  }
  auto path = dir.write("many.txt", text);
  ASSERT_GT(text.size(), std::size_t{8} << 20);
  TextFile file(path.string(), build_text_index(path.string()));
  Found f = search(file, "NEEDLE", false, 100000);
  EXPECT_EQ(f.lines, expected);
  for (std::size_t k = 0; k < f.ordinals.size(); ++k) EXPECT_EQ(f.ordinals[k], k % 2);
}
