// A body read in pieces must give the very bytes of the body read whole, or not be read in
// pieces at all.
#include "formats/markdown_pieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/markdown_arena.h"
#include "formats/markdown_render.h"

using namespace quiren;

namespace {

std::string dump(const std::vector<TocEntry>& toc) {
  return Json(toc).dump();
}

// Pieces far smaller than the reader's, so that a short body is cut at every chance.
void expect_same_in_pieces(const std::string& body, std::size_t piece_bytes = 1) {
  auto pieces = markdown::render_in_pieces(body, piece_bytes);
  ASSERT_TRUE(pieces.has_value()) << body;
  markdown::Rendered whole = markdown::render_whole(body);
  EXPECT_EQ(pieces->html, whole.html) << body;
  EXPECT_EQ(dump(pieces->toc), dump(whole.toc)) << body;
}

TEST(MarkdownPieces, CutsOnlyWhereNothingIsSeenAcrossPieces) {
  struct Case {
    const char* body;
    std::vector<std::size_t> cuts;
    bool definitions = false;  // link definitions to gather first
    bool refused = false;      // no reading in pieces at all
  };
  const Case cases[] = {
      {"intro\n\n# One\n\ntext\n\n## Two\n", {7, 14, 20}},
      // After a blank line only, at the margin: a real ATX opening or a paragraph's first word,
      // and no bracket on the line.
      {"one\n\ntwo\n\n3. three\n\n- four\n\n Five\n\nÉté\n\nsee [x]\n", {5, 35}},
      {"a\n# One\n\n #x\n\n####### seven\n\n#tag\n\n# [link](u)\n\n#\n", {48}},
      {"a\r\n\r\n# CR LF\r\n", {5}},
      // A "# comment" in a fenced block is not tried.
      {"```sh\nx\n\n# comment\n```\n\n# After\n", {24}},
      {"~~~~\n\n# in\n~~~\n\n# still in\n~~~~\n\n# out\n", {33}},
      // No cut between two mentions of a footnote label, in any letter case.
      {"a[^n]\n\n# Mid\n\n[^N]: note\n\n# End\n", {26}},
      {"a[^n] b[^m]\n\n# Mid\n\n[^m]: x\n\n# End\n\n[^n]: y\n", {}},
      {"  [^n]: margin definition\n\n# H\n\nb[^n]\n", {}},
      // Link definitions are seen from everywhere: gathered first. Footnote labels the plan
      // cannot compare, and line ends it does not count, rule pieces out.
      {"[a]: /u\n\n# H\n", {9}, true},
      {"> [^a]: quoted\n\n# H\n", {16}, true},
      {"[^a]: one [^b]: two\n\n# H\n", {21}, true},
      {"see [^a b]\n\n# H\n", {}, false, true},
      {"see [^Straße]\n\n# H\n", {}, false, true},
      {"see [^]\n\n# H\n", {}, false, true},
      {"lone\rreturn\n\n# H\n", {}, false, true},
  };
  for (const auto& c : cases) {
    auto cuts = markdown::piece_cuts(c.body);
    ASSERT_EQ(cuts.has_value(), !c.refused) << c.body;
    if (cuts) {
      EXPECT_EQ(cuts->cuts, c.cuts) << c.body;
      EXPECT_EQ(cuts->definitions, c.definitions) << c.body;
    }
  }
}

TEST(MarkdownPieces, PiecesOverlapByTheirCutLineAndAMissReadsFurther) {
  const std::string body = "a\n\n# B\n\n- b\n\n# C\n\n- c\n\n# D\n\n- d\n";
  auto cuts = markdown::piece_cuts(body);
  ASSERT_TRUE(cuts.has_value());
  ASSERT_EQ(cuts->cuts.size(), 3U);
  std::vector<std::string> offered;
  markdown::for_each_piece(body, cuts->cuts, 1, [&](std::string_view text, bool last) {
    offered.emplace_back(text);
    if (last) offered.back() += "|last";
    return text != "# B\n\n- b\n\n# C\n";  // as if the parse had not ended at "# C"
  });
  const std::vector<std::string> expected = {"a\n\n# B\n", "# B\n\n- b\n\n# C\n", "# B\n\n- b\n\n# C\n\n- c\n\n# D\n",
                                             "# D\n\n- d\n|last"};
  EXPECT_EQ(offered, expected);
}

TEST(MarkdownPieces, EveryPieceReadsAsInTheWhole) {
  const std::vector<std::string> bodies = {
      // Footnotes numbered across pieces, one referring to another, the first mention in a
      // heading, definitions gathered at the end after a closing heading.
      "Intro[^a] and[^b].\n\n[^a]: First, see[^c].\n\n[^c]: Nested.\n\n[^b]: Second.\n\n"
      "# Next\n\n## Heading[^d]\n\nText[^d] again[^d].\n\n[^d]: Fourth.\n\n[^unused]: Dropped.\n\n# Last\n",
      "# Only headings\n\n## Two\n\n# Three[^x]\n\n[^x]: note\n\n# Four\n",
      "Text[^x]\n\n[^x]: note\n\n# Middle\n\nMore[^y]\n\n[^y]: why\n\n# Ends with a heading\n",
      // Cut candidates that the parse refuses: code, raw HTML, lists, quotes.
      "```\ncode\n\n# not a heading\n```\n\n# Yes\n\ntext\n",
      "<pre>\nraw\n\n# not a heading\n</pre>\n\n# Yes\n",
      "<!--\n\n# inside a comment\n\n-->\n\n# After\n",
      "- item\n\n# Heading\n\n  indented\n\n1. one\n\n# H\n",
      "> quote\n\n# Heading\n> lazy?\n",
      "    indented code\n\n# H\n\n    more code\n",
      // Extensions around the cuts.
      "| a | b |\n| - | - |\n| 1 | 2 |\n\n# T\n\n| c |\n| - |\n===\n\n# U\n",
      "- [ ] task\n- [x] done\n\n# Tasks ~~struck~~ $x$ www.example.com\n\n$$\ny\n$$\n\n"
      "~~gone~~ $a$ $$b$$ $$ www.example.com https://x.org/ me@x.org\n",
      "Setext\n===\n\n# ATX\n\nSetext two\n---\n\n# End {#id}\n",
      "para\n\n#\n\n# \n\n###### six\n\n# CR LF\r\n\r\ntext\r\n",
      // Paragraphs as cuts, and what a word after a blank line may turn out to be.
      "First para\nline two\n\nSecond[^a] para\n\n[^a]: note\n\nThird\n===\n\nFourth\n\n| h |\n| - |\n\n"
      "Fifth\n- list interrupting\n\nSixth\n\n    code\n\nSeventh\n\n<div>\nhtml\n\nEighth</div>\n\n"
      "<pre>\n\nNinth inside\n</pre>\n\n- item\n\n  Tenth in the item\n\nEleventh closes it\n\n"
      "> quote\n\nTwelfth\n\n[^b]: unreferenced\n\nLast[^b]\n",
      // Link definitions after and before their use, in other pieces; the first of a label wins;
      // one the plain reading takes where the extended one sees a footnote; one left open at
      // the very end, one in a list item, one with its title on the next line.
      "[Ref] and [other][o] and [Ref][]\n\n# Head [o]\n\nText\n\n[ref]: /first 'T'\n\n# Mid\n\n"
      "[REF]: /second\n[o]: </a b> \"q\"\n\nLast [ref] [li] [t] [end]\n\n- [li]: /l\n\n[t]: /t\n  'next line'\n\n"
      "Use [end].\n\n[end]: /e",
      "[^x]: word\n\n# Has [^x]\n\ntext [^x] and [y]\n\nAfter\n\n[y]: /y\n",
      // Deep nesting and a table of more columns than the reader parses stay whole-path alike.
      "> > > deep\n\n# H\n\n" + std::string(3000, '|') + "\n\n# I\n",
  };
  for (const auto& body : bodies) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{20}}) {
      if (body.size() < 2 * piece) continue;
      auto cuts = markdown::piece_cuts(body);
      ASSERT_TRUE(cuts && !cuts->cuts.empty()) << body;
      if (body.find("||||") != std::string::npos) {
        EXPECT_FALSE(markdown::render_in_pieces(body, piece).has_value());
        continue;
      }
      expect_same_in_pieces(body, piece);
    }
  }
}

TEST(MarkdownPieces, ShortOrUncuttableBodiesAreLeftToTheWholeReading) {
  EXPECT_FALSE(markdown::render_in_pieces("a\n\n# B\n", 1024).has_value());
  EXPECT_FALSE(markdown::render_in_pieces("- no cut\n\n- at all\n", 1).has_value());
  EXPECT_FALSE(markdown::render_in_pieces("see [^a b]\n\n# H\n\nand more\n", 1).has_value());
}

TEST(MarkdownPieceArena, KeepsContentsAcrossGrowthAndReusesItsMemory) {
  markdown::PieceArena arena;
  markdown::PieceArena::Use use(arena);
  cmark_mem* mem = markdown::PieceArena::mem();
  auto* a = static_cast<char*>(mem->calloc(10, 1));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], 0);
  std::memcpy(a, "abcdefghi", 10);
  auto* b = static_cast<char*>(mem->calloc(1, 100));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0U);
  // Growing an allocation that is not the latest moves it, contents kept.
  auto* a2 = static_cast<char*>(mem->realloc(a, 5000));
  EXPECT_STREQ(a2, "abcdefghi");
  // The latest allocation grows in place.
  EXPECT_EQ(mem->realloc(a2, 9000), a2);
  // A big one, grown and given back.
  auto* big = static_cast<char*>(mem->realloc(nullptr, 8 << 20));
  big[(8 << 20) - 1] = 'z';
  big = static_cast<char*>(mem->realloc(big, 16 << 20));
  EXPECT_EQ(big[(8 << 20) - 1], 'z');
  mem->free(big);
  mem->free(b);
  arena.reset();
  auto* again = static_cast<char*>(mem->calloc(1, 10));
  EXPECT_EQ(again, a);  // the first block, from its start
}

}  // namespace
