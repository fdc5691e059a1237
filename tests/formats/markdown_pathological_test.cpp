#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "formats/format_error.h"
#include "formats/parsers.h"
#include "util/utf8.h"

using namespace quiren;

namespace {

// Inputs that push a Markdown parser towards deep recursion or quadratic work. They must
// come back with a result; the fuzz target and benchmarks look after the time they take.
TEST(MarkdownPathological, DeepNestingAndHugeLinesRender) {
  const std::pair<const char*, std::string> cases[] = {
      {"quotes", std::string(100000, '>') + " deep"},
      {"brackets", std::string(100000, '[')},
      {"bangs", std::string(50000, '!') + std::string(50000, '[')},
      {"list_markers",
       [] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += std::string(static_cast<std::size_t>(i % 40), ' ') + "- x\n";
         return s;
       }()},
      {"long_line",
       [] {
         std::string s;
         while (s.size() < 2'000'000) s += "word and *more* words `code` ";
         return s;
       }()},
  };
  for (const auto& [name, doc] : cases) {
    Json data = parse_markdown(doc, "p.md").data;
    EXPECT_FALSE(data["html"].get<std::string>().empty()) << name;
  }
  std::string deep = parse_markdown(std::string(100000, '>') + " deep", "p.md").data["html"];
  EXPECT_NE(deep.find("<blockquote>\n<p>deep</p>"), std::string::npos);
}

TEST(MarkdownPathological, OutputStaysValidUtf8) {
  // An unmatched footnote-like label across a line end with control and NUL bytes: the
  // library hands back part of a multi-byte character here.
  std::string doc("Text[^1ed\"\ntags\x01\0\0\0\0\0\0\0]\n---\n", 29);
  Json data = parse_markdown(doc, "p.md").data;
  std::string html = data["html"];
  EXPECT_TRUE(utf8::is_valid(html)) << html;
  EXPECT_TRUE(utf8::is_valid(data["toc"][0]["text"].get<std::string>()));
}

// One long paragraph mixing links with emphasis makes cmark-gfm super-linear. Past its budget
// the document comes back at once as plain text with a note, whatever the render still does.
TEST(MarkdownPathological, RenderPastItsBudgetFallsBackToPlainText) {
  std::string slow;
  while (slow.size() < 250'000) slow += "[a](b) *c ~~d [e](f) **g ";
  const auto start = std::chrono::steady_clock::now();
  ParsedContent c = parse_markdown_within(slow, std::chrono::milliseconds(200));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(30));  // not the minutes the full render takes
  EXPECT_EQ(c.format, "Plaintext");
  EXPECT_EQ(c.data["text"], slow);
  EXPECT_EQ(c.data["note"], markdown::kTooSlowNote);

  // Within the budget nothing changes: the usual Markdown result, no note.
  ParsedContent quick = parse_markdown_within("# Title\n\ntext", std::chrono::seconds(60));
  EXPECT_EQ(quick.format, "Markdown");
  EXPECT_EQ(quick.data["html"], "<h1 id=\"title\">Title</h1><p>text</p>\n");
  EXPECT_FALSE(quick.data.contains("note"));
  // Invalid UTF-8 is refused before any budget applies.
  EXPECT_THROW(parse_markdown_within("\xFF", std::chrono::milliseconds(0)), FormatError);
}

}  // namespace
