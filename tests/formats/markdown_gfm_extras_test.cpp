/*
 * Pins the exact HTML for bare links and dollar-delimited maths, and the rules for ending a
 * metadata block with three dots. Most cases are whole documents sent through parse_markdown, so
 * they also cover how these extras interact with code spans, escapes, lists and paragraphs. Where
 * HTML would hide the detail, scan_math and split_frontmatter are called directly to check
 * lengths, offsets and leftover text.
 */
#include <gtest/gtest.h>

#include "formats/markdown_frontmatter.h"
#include "formats/markdown_math.h"
#include "formats/parsers.h"

using namespace quiren;

namespace {

// The explicit get makes a copy of the string, which outlives the temporary parse result.
std::string html(std::string_view doc) {
  return parse_markdown(doc, "doc.md").data["html"].get<std::string>();
}

// Our renderer puts one line break after each block; the examples below are written the way
// the GFM spec's autolink examples show them, one block per line.
TEST(MarkdownAutolinks, GfmSpecExamples) {
  // Link ends depend on what trails them. In "q=Markup+(business)))" one closing parenthesis
  // balances the opening one and stays in the link, while the other two become text; in
  // "q=(business))+ok" the extra one is not at the end, so it stays. A final "&hl;" has the shape
  // of an entity and is left out, whereas "&hl=en" is kept. A mail address followed by a full stop
  // still links, but one ending in a hyphen or underscore does not link at all.
  const std::pair<const char*, const char*> cases[] = {
      {"www.commonmark.org", "<p><a href=\"http://www.commonmark.org\">www.commonmark.org</a></p>\n"},
      {"Visit www.commonmark.org/help for more information.",
       "<p>Visit <a href=\"http://www.commonmark.org/help\">www.commonmark.org/help</a> for more information.</p>\n"},
      {"Visit www.commonmark.org.\n\nVisit www.commonmark.org/a.b.",
       "<p>Visit <a href=\"http://www.commonmark.org\">www.commonmark.org</a>.</p>\n"
       "<p>Visit <a href=\"http://www.commonmark.org/a.b\">www.commonmark.org/a.b</a>.</p>\n"},
      {"www.google.com/search?q=Markup+(business)\n\nwww.google.com/search?q=Markup+(business)))\n\n"
       "(www.google.com/search?q=Markup+(business))\n\n(www.google.com/search?q=Markup+(business)",
       "<p><a "
       "href=\"http://www.google.com/search?q=Markup+(business)\">www.google.com/search?q=Markup+(business)</a></p>\n"
       "<p><a "
       "href=\"http://www.google.com/search?q=Markup+(business)\">www.google.com/search?q=Markup+(business)</a>))</p>\n"
       "<p>(<a "
       "href=\"http://www.google.com/search?q=Markup+(business)\">www.google.com/search?q=Markup+(business)</a>)</p>\n"
       "<p>(<a "
       "href=\"http://www.google.com/search?q=Markup+(business)\">www.google.com/search?q=Markup+(business)</a></p>\n"},
      {"www.google.com/search?q=(business))+ok",
       "<p><a href=\"http://www.google.com/search?q=(business))+ok\">www.google.com/search?q=(business))+ok</a></p>\n"},
      {"www.google.com/search?q=commonmark&hl=en\n\nwww.google.com/search?q=commonmark&hl;",
       "<p><a "
       "href=\"http://www.google.com/search?q=commonmark&amp;hl=en\">www.google.com/search?q=commonmark&amp;hl=en</a></"
       "p>\n"
       "<p><a href=\"http://www.google.com/search?q=commonmark\">www.google.com/search?q=commonmark</a>&amp;hl;</p>\n"},
      {"www.commonmark.org/he<lp", "<p><a href=\"http://www.commonmark.org/he\">www.commonmark.org/he</a>&lt;lp</p>\n"},
      {"http://commonmark.org\n\n(Visit https://encrypted.google.com/search?q=Markup+(business))\n\n"
       "Anonymous FTP is available at ftp://foo.bar.baz.",
       "<p><a href=\"http://commonmark.org\">http://commonmark.org</a></p>\n"
       "<p>(Visit <a "
       "href=\"https://encrypted.google.com/search?q=Markup+(business)\">https://encrypted.google.com/"
       "search?q=Markup+(business)</a>)</p>\n"
       "<p>Anonymous FTP is available at <a href=\"ftp://foo.bar.baz\">ftp://foo.bar.baz</a>.</p>\n"},
      {"foo@bar.baz", "<p><a href=\"mailto:foo@bar.baz\">foo@bar.baz</a></p>\n"},
      {"hello@mail+xyz.example isn't valid, but hello+xyz@mail.example is.",
       "<p>hello@mail+xyz.example isn't valid, but <a "
       "href=\"mailto:hello+xyz@mail.example\">hello+xyz@mail.example</a> is.</p>\n"},
      {"a.b-c_d@a.b\n\na.b-c_d@a.b.\n\na.b-c_d@a.b-\n\na.b-c_d@a.b_",
       "<p><a href=\"mailto:a.b-c_d@a.b\">a.b-c_d@a.b</a></p>\n<p><a href=\"mailto:a.b-c_d@a.b\">a.b-c_d@a.b</a>.</p>\n"
       "<p>a.b-c_d@a.b-</p>\n<p>a.b-c_d@a.b_</p>\n"},
      {"[a link](http://www.google.com/)stuff?", "<p><a href=\"http://www.google.com/\">a link</a>stuff?</p>\n"},
      // Not inside code, and the table of contents pass leaves heading text alone.
      {"`www.example.com`", "<p><code>www.example.com</code></p>\n"},
  };
  // Streams the Markdown source on failure, since these cases carry no name.
  for (const auto& [doc, expected] : cases) EXPECT_EQ(html(doc), expected) << doc;
}

TEST(MarkdownMath, DelimitersMoneyEscapesAndCode) {
  // A dollar that cannot start a formula stays as text and does not stop a later pair from
  // matching: "$5 and $10 or $x$" still yields one span, holding x. The sources are C++ literals,
  // so "\\$" here is a single backslash and a dollar in the document.
  const std::pair<const char*, const char*> cases[] = {
      {"Euler: $e^{i\\pi} + 1 = 0$.", "<p>Euler: <span class=\"math inline\">e^{i\\pi} + 1 = 0</span>.</p>\n"},
      // Money: a space after the opening dollar, before the closing one, or a digit after it.
      {"It costs $5 and $10.", "<p>It costs $5 and $10.</p>\n"},
      {"$5 and $10 or $x$", "<p>$5 and $10 or <span class=\"math inline\">x</span></p>\n"},
      {"a $ b$ c", "<p>a $ b$ c</p>\n"},
      {"a $b $ c", "<p>a $b $ c</p>\n"},
      {"from $2$3 on", "<p>from $2$3 on</p>\n"},
      // An escaped dollar is text; inside a formula a backslash keeps TeX's own escapes.
      {"\\$x$ and \\$5", "<p>$x$ and $5</p>\n"},
      {"$a \\$ b$", "<p><span class=\"math inline\">a \\$ b</span></p>\n"},
      {"$\\{a\\}\\\\b$", "<p><span class=\"math inline\">\\{a\\}\\\\b</span></p>\n"},
      // TeX is text: no emphasis inside, markup escaped.
      {"$a*b*c_d_ < e$", "<p><span class=\"math inline\">a*b*c_d_ &lt; e</span></p>\n"},
      // Never inside code spans or blocks.
      {"`$x$` and $y$", "<p><code>$x$</code> and <span class=\"math inline\">y</span></p>\n"},
      {"```\n$x$\n```", "<pre><code>$x$\n</code></pre>\n"},
      {"    $x$", "<pre><code>$x$\n</code></pre>\n"},
      // Display maths: its own block when alone, inline markup inside running text.
      {"$$\n\\int_0^1 x\\,dx\n$$", "<div class=\"math display\">\n\\int_0^1 x\\,dx\n</div>\n"},
      {"$$a$$", "<div class=\"math display\">a</div>\n"},
      {"so $$a = b$$ holds", "<p>so <span class=\"math display\">a = b</span> holds</p>\n"},
      {"$$ unclosed $x$", "<p>$$ unclosed <span class=\"math inline\">x</span></p>\n"},
      {"```math\nx^2 < 1\n```", "<div class=\"math display\">x^2 &lt; 1</div>\n"},
      {"- $x$", "<ul>\n<li><span class=\"math inline\">x</span></li>\n</ul>\n"},
  };
  for (const auto& [doc, expected] : cases) EXPECT_EQ(html(doc), expected) << doc;

  // The scanner on its own, including the end of the text.
  EXPECT_FALSE(markdown::scan_math("$", 0));
  // An opening dollar with no partner before the text ends gives no result.
  EXPECT_FALSE(markdown::scan_math("$x", 0));
  // A lone space between double dollars is not a formula.
  EXPECT_FALSE(markdown::scan_math("$$ $$", 0));
  // The second argument is the index of the opening dollar, here 2, not the start of the formula's
  // content.
  auto span = markdown::scan_math("a $x$ b", 2);
  ASSERT_TRUE(span);
  // The length covers both delimiters, "$x$", so adding it to the start index gives 5, the first
  // character after the formula; tex holds only what lies between them.
  EXPECT_EQ(span->length, 3u);
  EXPECT_EQ(span->tex, "x");
  EXPECT_FALSE(span->display);
}

TEST(MarkdownMath, HeadingKeepsItsSlug) {
  // The rendered heading drops the dollars, and the id must still come out the same in the HTML
  // and in the contents. In the slug the space and first dollar collapse into one hyphen, the
  // caret gives another, and a trailing dollar adds nothing.
  Json data = parse_markdown("# Euler $e^x$\n", "doc.md").data;
  EXPECT_EQ(data["html"], "<h1 id=\"euler-e-x\">Euler e^x</h1>");
  EXPECT_EQ(data["toc"][0]["id"], "euler-e-x");
}

TEST(MarkdownFrontmatter, ClosedByYamlDocumentEnd) {
  // In each case with a block, the document equals "---", then block, a line feed, the
  // three-character closing marker, and body. Nothing is trimmed: with CRLF input the carriage
  // return before the marker stays at the end of block, and the one after it opens body.
  const struct {
    const char* doc;
    const char* block;  // nullptr: no front matter
    // With no block, this is the whole document unchanged, opening marker included.
    const char* body;
  } cases[] = {
      {"---\ntitle: Spec\n...\n# Body\n", "\ntitle: Spec", "\n# Body\n"},
      {"---\ntitle: Spec\n...  \nbody", "\ntitle: Spec", "  \nbody"},
      {"---\ntitle: Spec\r\n...\r\nbody", "\ntitle: Spec\r", "\r\nbody"},
      {"---\na: 1\n...", "\na: 1", ""},
      // Whichever closing line comes first wins.
      {"---\na: 1\n---\nx\n...\n", "\na: 1", "\nx\n...\n"},
      {"---\na: 1\n...\nx\n---\n", "\na: 1", "\nx\n---\n"},
      // Dots with more on the line are block text, and dots never open a block.
      {"---\nnote: ...\n....\n...and more\n---\nbody", "\nnote: ...\n....\n...and more", "\nbody"},
      {"---\n...more\n", nullptr, "---\n...more\n"},
      {"...\ntitle: x\n...\n", nullptr, "...\ntitle: x\n...\n"},
  };
  for (const auto& c : cases) {
    auto split = markdown::split_frontmatter(c.doc);
    // The null check comes first because text must not be compared with a null pointer. A missing
    // block ends the whole test through ASSERT, while the other mismatches are reported and the
    // loop goes on.
    if (c.block) {
      ASSERT_TRUE(split.block) << c.doc;
      EXPECT_EQ(*split.block, c.block) << c.doc;
    } else {
      EXPECT_FALSE(split.block) << c.doc;
    }
    EXPECT_EQ(split.body, c.body) << c.doc;
  }
  // Follows the dotted ending through the full parser: the quotes around the date are removed, its
  // text is kept as written, and neither the block nor the blank line after it shows up in the
  // HTML.
  Json data =
      parse_markdown("---\ntitle: GitHub Flavored Markdown Spec\ndate: '2019-04-06'\n...\n\n# Intro\n", "s.md").data;
  EXPECT_EQ(data["frontmatter"]["title"], "GitHub Flavored Markdown Spec");
  EXPECT_EQ(data["frontmatter"]["date"], "2019-04-06");
  EXPECT_EQ(data["html"], "<h1 id=\"intro\">Intro</h1>");
}

}  // namespace
