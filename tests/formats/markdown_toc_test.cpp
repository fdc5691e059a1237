// The contents taken from the extended tree must be exactly what the plain CommonMark reading
// gives, or not taken at all.
#include "formats/markdown_toc.h"

#include <gtest/gtest.h>

#include "formats/markdown_cmark.h"

using namespace quiren;

namespace {

std::optional<std::vector<TocEntry>> from_tree(std::string_view body) {
  bool rewritten = false;
  markdown::Document doc = markdown::parse(body, markdown::Dialect::Gfm, &rewritten);
  return markdown::toc_from_extended_tree(doc.get(), body, rewritten);
}

std::string dump(const std::vector<TocEntry>& toc) {
  return Json(toc).dump();
}

TEST(MarkdownContents, TheExtendedTreeGivesThePlainReadingOrDeclines) {
  struct Case {
    const char* body;
    bool taken;  // whether the tree can answer without reading the whole body again
  };
  const Case cases[] = {
      {"# One\n\ntext\n\n## Two *em* `code`\n\nSetext\n===\n", true},
      {"# Tom & \"Jerry\" <3\r\n\r\n## CR LF\r\n", true},
      {"> # Quoted\n\n- ## In a list\n", true},
      // Inline extensions: the heading is read again on its own lines.
      {"## Gone ~~old~~ and ~new~\n", true},
      {"# Euler $e^x$ and $5\n", true},
      {"# See www.a*b*c.com and https://x.org/*y* or me@x.org\n", true},
      {"> ### Quoted ~~strike~~\n", true},
      {"Two ~~lines~~\nheading\n---\n", true},
      {"- Item ~~x~~\n  ===\n", true},
      // Read alone, a list item's tab-indented line is code, and the heading found is another.
      {"- x\n\n\t~~u~~ Task\n  ==\n=\n", false},
      // A link defined elsewhere: reading the heading alone would lose it.
      {"# [ref] ~~x~~\n\n[ref]: /u\n", false},
      // Tables and footnotes change what is a heading.
      {"| a | b |\n| - | - |\n| 1 | 2 |\n===\n", false},
      {"# Notes[^1]\n\n[^1]: A note.\n", false},
      {"[^1]: Foo\n===\n", false},
      // A task item's first line loses its box only with the extension.
      {"- [ ] Task\n  ===\n", false},
      {"- [x] # Done\n", true},
      {"- [ ] \n\t=\n", false},
      // A line of more pipes than a table may have is escaped before parsing.
      {"", false},
      {"- [ ] text\n\n  # After\n", true},
  };
  const std::string wide = "# " + std::string(3000, '|') + "\n";
  for (const auto& c : cases) {
    std::string body = *c.body ? c.body : wide;
    auto got = from_tree(body);
    EXPECT_EQ(got.has_value(), c.taken) << body;
    if (got) {
      EXPECT_EQ(dump(*got), dump(markdown::build_toc(body))) << body;
    }
  }
}

TEST(MarkdownContents, SkippingTheParagraphsTextChangesNoHeading) {
  const char* const bodies[] = {
      "# [Linked] heading\n\npara\n\n[linked]: /later\n",
      "[early]: /u\n\n## [early] and [missing]\n",
      "Setext\nover two lines\n===\n\npara\n---\n",
      "- item\n\n  # In an item\n\n  para\n> quote\n> # quoted\nlazy\n",
      "para\n# interrupts\n\n[def]: /u 'title\nover lines'\n\n# [def]\n",
      "    # indented code\n\n```\n# fenced\n```\n\n<div>\n# html\n</div>\n",
      "last paragraph left open\n===",
  };
  for (const char* body : bodies) {
    markdown::Document full = markdown::parse(body, markdown::Dialect::Core);
    std::vector<TocEntry> every;
    markdown::append_toc(full.get(), every);
    EXPECT_EQ(dump(markdown::build_toc(body)), dump(every)) << body;
  }
}

}  // namespace
