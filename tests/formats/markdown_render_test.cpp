/*
 * Fixes the HTML and table of contents that parse_markdown produces for ordinary documents, and
 * the slugs that link to headings. Headings get the closest attention because the body and the
 * contents come from different readings of the same source, so their text can differ. The
 * remaining tests compare exact markup for common constructs, footnote numbering, and the error
 * raised for malformed UTF-8.
 */
#include <gtest/gtest.h>

#include "formats/format_error.h"
#include "formats/markdown_slug.h"
#include "formats/parsers.h"

using namespace quiren;

namespace {

Json parse(std::string_view doc) {
  return parse_markdown(doc, "doc.md").data;
}
// Shortcut for tests that need only the markup; those that also check the contents call parse once
// and read both members from the same result.
std::string html(std::string_view doc) {
  return parse(doc)["html"].get<std::string>();
}

TEST(MarkdownSlug, FollowsTheHeadingText) {
  // Letters are lowercased beyond ASCII too, and a run of other characters becomes a single
  // hyphen, with none at either end: in "Pipes & Sockets!" the three characters " & " give one
  // hyphen and the "!" gives nothing. Text without letters or digits yields an empty slug.
  const std::pair<const char*, const char*> cases[] = {
      {"Getting Started", "getting-started"},
      {"Pipes & Sockets!", "pipes-sockets"},
      {"snake_case_name", "snake-case-name"},
      {"Été à Köln", "été-à-köln"},
      {"ΣΟΦΊΑ 42", "σοφία-42"},
      {"?!...", ""},
      {"  --a--b--  ", "a-b"},
      {"Ⅻ chapter", "ⅻ-chapter"},
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(markdown::slugify(text), slug) << text;
}

TEST(MarkdownHeadings, WrittenAsPlainTextWithSlugIds) {
  // Two headings with the same text share one id; no counter is added. Slugs are made from the
  // unescaped text, so "&" contributes a separator and not the letters "amp".
  Json data = parse("## A *b* and `code`\n\n# Same\n\n# Same\n\n# Tom & \"Jerry\" <3\n");
  EXPECT_EQ(data["html"],
            "<h2 id=\"a-b-and-code\">A b and code</h2>"
            "<h1 id=\"same\">Same</h1><h1 id=\"same\">Same</h1>"
            "<h1 id=\"tom-jerry-3\">Tom &amp; &quot;Jerry&quot; &lt;3</h1>");
  // The contents hold raw text, not HTML: the ampersand and "<" appear unescaped, and the
  // backslashes belong to JSON quoting. Entries follow document order, whatever their level.
  EXPECT_EQ(data["toc"].dump(), R"([{"level":2,"text":"A b and code","id":"a-b-and-code"},)"
                                R"({"level":1,"text":"Same","id":"same"},{"level":1,"text":"Same","id":"same"},)"
                                R"({"level":1,"text":"Tom & \"Jerry\" <3","id":"tom-jerry-3"}])");
}

TEST(MarkdownHeadings, TextRulesForMarkupBreaksAndLinks) {
  // Setext heading over two lines joins without a space; links, images and strikethrough
  // give their inner text; raw HTML gives nothing. The contents pass knows no strikethrough.
  Json data = parse("Two\nlines\n===\n\n### [Link](u) ![pic](p.png) ~~old~~ <b>x</b>\n");
  EXPECT_EQ(
      data["toc"].dump(),
      R"([{"level":1,"text":"Twolines","id":"twolines"},{"level":3,"text":"Link pic ~~old~~ x","id":"link-pic-old-x"}])");
  // The body drops the tildes that the contents text keeps, yet both ids agree because tildes only
  // act as separators in a slug.
  EXPECT_EQ(data["html"], "<h1 id=\"twolines\">Twolines</h1><h3 id=\"link-pic-old-x\">Link pic old x</h3>");
}

TEST(MarkdownHeadings, AttributeBlockAndFootnoteDifferBetweenBodyAndContents) {
  Json data = parse("# Intro {#custom .wide}\n\n## Notes[^1]\n\n[^1]: A note.\n");
  std::string body = data["html"];
  // Searches for a fragment because the footnote definition is also part of this HTML.
  EXPECT_NE(body.find("<h1 id=\"intro\">Intro</h1>"), std::string::npos) << body;
  EXPECT_NE(body.find("<h2 id=\"notes\">Notes</h2>"), std::string::npos) << body;
  // The contents pass reads plain CommonMark: the braces are text, the reference a label.
  EXPECT_EQ(data["toc"][0]["text"], "Intro {#custom .wide}");
  // The characters " {#" collapse into one hyphen and " ." into another, while the closing brace
  // at the end leaves nothing.
  EXPECT_EQ(data["toc"][0]["id"], "intro-custom-wide");
  EXPECT_EQ(data["toc"][1]["text"], "Notes[^1]");
  EXPECT_EQ(data["toc"][1]["id"], "notes-1");
  // Braces inside inline code are heading text, not an attribute block.
  EXPECT_EQ(html("# Use `{x}`\n"), "<h1 id=\"use-x\">Use {x}</h1>");
}

TEST(MarkdownBody, RendersTheReaderConventions) {
  // Several cases fix a choice the renderer makes. Only the first word of a fence's info string
  // names the language, so "rust extra" gives language-rust. An ordered list carries a start
  // attribute when it begins at 3 but not at 1. Table columns without a colon get no style, and a
  // table without rows still gets an empty tbody.
  const std::pair<const char*, const char*> cases[] = {
      {"Hi *em* **strong** ~~del~~ `a<b`",
       "<p>Hi <em>em</em> <strong>strong</strong> <del>del</del> <code>a&lt;b</code></p>\n"},
      {"```rust extra\nfn x() {}\n```", "<pre><code class=\"language-rust\">fn x() {}\n</code></pre>\n"},
      {"```\n<tag>\n```", "<pre><code>&lt;tag&gt;\n</code></pre>\n"},
      {"    indented", "<pre><code>indented\n</code></pre>\n"},
      {"- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"3. c\n4. d", "<ol start=\"3\">\n<li>c</li>\n<li>d</li>\n</ol>\n"},
      {"1. e", "<ol>\n<li>e</li>\n</ol>\n"},
      {"- [ ] todo\n- [x] done",
       "<ul>\n<li><input disabled=\"\" type=\"checkbox\"/>\ntodo</li>\n"
       "<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\ndone</li>\n</ul>\n"},
      {"> quote", "<blockquote>\n<p>quote</p>\n</blockquote>\n"},
      {"***", "<hr />\n"},
      {"a  \nb", "<p>a<br />\nb</p>\n"},
      // A destination with a space is no link; a bare URL in that text still becomes one.
      {"[t](x/a b \"T\")", "<p>[t](x/a b \"T\")</p>\n"},
      {"[t](http://x.org/a b \"T\")", "<p>[t](<a href=\"http://x.org/a\">http://x.org/a</a> b \"T\")</p>\n"},
      {"[t](<http://x.org/a b> \"Ti\\\"tle\")", "<p><a href=\"http://x.org/a%20b\" title=\"Ti&quot;tle\">t</a></p>\n"},
      {"<me@example.com>", "<p><a href=\"mailto:me@example.com\">me@example.com</a></p>\n"},
      {"![a *b* c](p.png \"T\")", "<p><img src=\"p.png\" alt=\"a b c\" title=\"T\" /></p>\n"},
      {"<div class=\"x\">\nraw <b>\n</div>", "<div class=\"x\">\nraw <b>\n</div>\n"},
      {"inline <span onclick=\"f()\">x</span>", "<p>inline <span onclick=\"f()\">x</span></p>\n"},
      {"a & b > c", "<p>a &amp; b &gt; c</p>\n"},
      {"| a | b | c |\n|:-|:-:|--|\n| 1 | 2 | 3 |",
       "<table>\n<thead>\n<tr>\n<th style=\"text-align: left\">a</th>\n<th style=\"text-align: center\">b</th>\n"
       "<th>c</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td style=\"text-align: left\">1</td>\n"
       "<td style=\"text-align: center\">2</td>\n<td>3</td>\n</tr>\n</tbody>\n</table>\n"},
      {"| h |\n|--:|",
       "<table>\n<thead>\n<tr>\n<th style=\"text-align: "
       "right\">h</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table>\n"},
  };
  for (const auto& [md, expected] : cases) EXPECT_EQ(html(md), expected) << md;
}

TEST(MarkdownBody, FootnotesNumberedByFirstReference) {
  // Definition a comes first in the source, but b is referenced first, so b is number 1 and a is
  // number 2. The repeated reference to b reuses 1, and the definitions are written in that
  // numbering order. Links use the label, as in "#b", and the number is only the visible text.
  std::string out = html("B[^b] then A[^a] and B again[^b].\n\n[^a]: Alpha.\n[^b]: Beta.\n");
  EXPECT_EQ(out,
            "<p>B<sup class=\"footnote-reference\"><a href=\"#b\">1</a></sup> then "
            "A<sup class=\"footnote-reference\"><a href=\"#a\">2</a></sup> and "
            "B again<sup class=\"footnote-reference\"><a href=\"#b\">1</a></sup>.</p>\n"
            "<div class=\"footnote-definition\" id=\"b\"><sup class=\"footnote-definition-label\">1</sup>\n"
            "<p>Beta.</p>\n</div>\n"
            "<div class=\"footnote-definition\" id=\"a\"><sup class=\"footnote-definition-label\">2</sup>\n"
            "<p>Alpha.</p>\n</div>\n");
  // First referenced from a heading, which drops the reference: the definition keeps its label.
  std::string from_heading = html("# Title[^src]\n\n[^src]: Source.\n");
  EXPECT_NE(from_heading.find("<div class=\"footnote-definition\" id=\"src\">"), std::string::npos) << from_heading;
  // A label that needs escaping can never leave its attribute.
  std::string odd = html("x[^\"><i>]\n\n[^\"><i>]: y\n");
  EXPECT_EQ(odd.find("<i>"), std::string::npos) << odd;
  // Without this check the previous one would also pass if the footnote had simply vanished from
  // the output.
  EXPECT_NE(odd.find("footnote-definition"), std::string::npos) << odd;
}

TEST(MarkdownBody, InvalidUtf8IsAnEncodingErrorWithTheBareDescription) {
  try {
    // The byte C3 opens a two-byte sequence, but "(" cannot continue it. "ok" occupies indexes 0
    // and 1, so the message reports one bad byte at index 2.
    parse_markdown("ok\xC3(", "a.md");
    // Reached only when nothing was thrown; without it the test would pass silently.
    FAIL() << "no error";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.kind(), FormatError::Kind::Encoding);
    // Compares the characters, as what() returns a C string and EXPECT_EQ would compare pointers.
    EXPECT_STREQ(e.what(), "encoding error: invalid utf-8 sequence of 1 bytes from index 2");
  }
}

}  // namespace
