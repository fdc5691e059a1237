#include <gtest/gtest.h>

#include <string>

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

}  // namespace
