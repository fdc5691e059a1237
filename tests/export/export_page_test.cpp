#include <gtest/gtest.h>

#include "export/export_colors.h"
#include "export/export_document.h"
#include "export/export_title.h"
#include "formats/screenplay.h"
#include "support/test_support.h"
#include "util/error.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

std::string page_for(const std::string& text, const std::string& name = "doc.md",
                     std::optional<std::string> theme = std::nullopt) {
  return export_page_from_bytes(text, "/docs/" + name, theme);
}

bool has(const std::string& page, std::string_view needle) {
  return page.find(needle) != std::string::npos;
}

TEST(ExportTitle, FrontMatterThenStemThenUntitled) {
  const struct {
    const char* text;
    const char* path;
    const char* title;
  } cases[] = {
      {"---\ntitle: \"Tom & <Jerry>\"\n---\nbody", "/a/x.md", "Tom & <Jerry>"},
      {"---\ntitle:\ndate: 1\ntitle: 'Second'\n---\n", "/a/x.md", "Second"},
      {"---\ntitle: \"\"\n---\n", "/a/x.md", "x"},
      {"no front matter", "/a/report.final.md", "report.final"},
      {"", "/a/.notes", ".notes"},
      {"---\ntitle: never closed\n", "/a/plain.txt", "plain"},
      {"", "/", "Untitled"},
      {"", "/a/\xFF\xFE.md", "Untitled"},
  };
  for (const auto& c : cases) EXPECT_EQ(export_title(c.text, c.path), c.title) << c.path;
  EXPECT_EQ(escape_title("a & <b> \"c\" 'd'"), "a &amp; &lt;b&gt; &quot;c&quot; 'd'");
}

TEST(ExportPage, TemplateTitleAndBody) {
  std::string page = page_for("---\ntitle: \"Tom & <Jerry>\"\n---\n# Hello *world*\n\ntext\n");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">")) << page.substr(0, 60);
  EXPECT_TRUE(has(page, "<title>Tom &amp; &lt;Jerry&gt;</title>"));
  EXPECT_TRUE(has(page, "<meta charset=\"utf-8\">"));
  EXPECT_TRUE(has(page, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
  // The page stands alone: a strict policy first, the fonts inline, no address to fetch.
  EXPECT_TRUE(has(page,
                  "<meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                  "'none'; img-src data:; style-src 'unsafe-inline'; font-src data:\">"));
  EXPECT_FALSE(has(page, "http://"));
  EXPECT_FALSE(has(page, "https://"));
  EXPECT_FALSE(has(page, "<link"));
  EXPECT_TRUE(has(page, "@font-face { font-family: 'Newsreader'; font-style: normal; font-weight: 400;"));
  EXPECT_TRUE(has(page, "@font-face { font-family: 'Playfair Display'; font-style: normal; font-weight: 500;"));
  EXPECT_TRUE(has(page, "src: url(data:font/woff2;base64,d09GMg"));
  // The renderer's own heading: inline markup kept, no id; front matter gone from the body.
  EXPECT_TRUE(has(page, "<body>\n<h1>Hello <em>world</em></h1>\n<p>text</p>\n\n</body>")) << page;
  EXPECT_FALSE(has(page, "title: "));
}

TEST(ExportPage, RendersExtensionsTheStylesheetStyles) {
  std::string page =
      page_for("| a |\n|---|\n| 1 |\n\nSee[^n].\n\n[^n]: Note.\n\n- [ ] open\n- [x] shut\n\n<aside>raw</aside>\n");
  EXPECT_TRUE(has(page, "<table>"));
  EXPECT_TRUE(has(page, "<td>1</td>"));
  EXPECT_TRUE(has(page, "<div class=\"footnote-definition\" id=\"n\">"));
  EXPECT_TRUE(has(page, "<input disabled=\"\" type=\"checkbox\"/>"));
  EXPECT_TRUE(has(page, "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>"));
  EXPECT_TRUE(has(page, "<aside>raw</aside>"));
  for (const char* rule : {"ul > li:has(> input[type=\"checkbox\"])::before { display: none; }",
                           ".footnote-definition {", "th, td {", "content: \"\\2014\";"})
    EXPECT_TRUE(has(page, rule)) << rule;
  // Markdown rules whatever the extension: a CSV file becomes paragraphs.
  EXPECT_TRUE(has(page_for("a,b\n1,2\n", "t.csv"), "<p>a,b\n1,2</p>"));
}

TEST(ExportPage, StylesheetRulesInOrder) {
  std::string page = page_for("x");
  const char* order[] = {"*, *::before, *::after {",
                         "html {",
                         "body {",
                         "::selection {",
                         "h1 {",
                         "h2 {",
                         "h3 {",
                         "h4 {",
                         "h5, h6 {",
                         "h6 {",
                         "p {",
                         "a {",
                         "a:hover {",
                         "strong {",
                         "em {",
                         "code {",
                         "pre {",
                         "pre code {",
                         "blockquote {",
                         "blockquote p:last-child {",
                         "ul {",
                         "ul > li {",
                         "ul > li::before {",
                         "ol {",
                         "ol > li {",
                         "ol > li::marker {",
                         "table {",
                         "th, td {",
                         "th {",
                         "hr {",
                         "img {",
                         "ul:has(",
                         "ul > li:has(",
                         "input[type=\"checkbox\"] {",
                         ".footnote-definition {",
                         "@media print {",
                         "body { padding: 0; font-size: 12pt;",
                         "a { color: #000;",
                         "pre, code { background: #f5f5f5; }",
                         "blockquote { border-color: #999; background: transparent; }"};
  std::size_t at = 0;
  for (const char* rule : order) {
    auto found = page.find(rule, at);
    ASSERT_NE(found, std::string::npos) << rule;
    at = found + 1;
  }
}

TEST(ExportColors, ThemeKeysDefaultsAndRejectedThemes) {
  ExportColors defaults = export_colors(std::nullopt);
  EXPECT_EQ(defaults.background, "#f5efe6");
  EXPECT_EQ(defaults.quote_background, "color-mix(in srgb, #ebe3d8 40%, transparent)");

  std::string page = page_for("x", "doc.md", R"({"accent":"#123456","unknown":"#fff"})");
  EXPECT_TRUE(has(page,
                  "h3 { font-family: 'Playfair Display', 'Newsreader', Georgia, serif; font-size: 1.15rem; "
                  "font-weight: 400; font-style: italic; line-height: 1.3; color: #123456;"));
  EXPECT_TRUE(has(page, "border-left: 3px solid #123456;"));
  EXPECT_TRUE(has(page, "accent-color: #123456;"));
  EXPECT_TRUE(has(page, "background: #f5efe6;"));
  EXPECT_TRUE(has(page, "background: color-mix(in srgb, #ebe3d8 40%, transparent);"));

  ExportColors themed = export_colors(R"({"content-bg":"#000","content-code-bg":"navy","chrome-border":""})");
  EXPECT_EQ(themed.background, "#000");
  EXPECT_EQ(themed.border, "");
  EXPECT_EQ(themed.quote_background, "color-mix(in srgb, navy 40%, transparent)");

  for (const char* bad : {R"({"accent":"#111","content-bg":7})", "not json", "[\"#111\"]", R"({"accent":null})"}) {
    ExportColors c = export_colors(std::string(bad));
    EXPECT_EQ(c.accent, ExportColors{}.accent) << bad;
    EXPECT_EQ(c.background, "#f5efe6") << bad;
  }
  // A value that could close the style element is no colour: that slot keeps its default.
  ExportColors hostile = export_colors(R"({"accent":"red}</style><script>alert(1)</script>","content-bg":"#000"})");
  EXPECT_EQ(hostile.accent, ExportColors{}.accent);
  EXPECT_EQ(hostile.background, "#000");
}

TEST(ExportCommands, ExportAndPrintAgreeAndFailClearly) {
  quiren::testing::FreshCore core;
  TempDir dir;
  auto doc = dir.write("notes.md", "# Title\n\nBody.\n");
  Json args = {{"path", doc.string()}, {"themeJson", R"({"accent":"#abcdef"})"}};
  Reply exported = core.call("export_html", args);
  Reply printed = core.call("print_document", args);
  ASSERT_TRUE(exported.ok()) << exported.message();
  EXPECT_EQ(exported.json(), printed.json());
  EXPECT_NE(exported.json().find("#abcdef"), std::string::npos);

  // Absent and null theme behave the same.
  EXPECT_EQ(core.call("export_html", {{"path", doc.string()}}).json(),
            core.call("export_html", {{"path", doc.string()}, {"themeJson", nullptr}}).json());

  auto bad = dir.write("bad.md", "ok\xE2\x82");
  EXPECT_EQ(core.call("export_html", {{"path", bad.string()}}).message(),
            "UTF-8 decode failed: incomplete utf-8 byte sequence from index 2");
  EXPECT_EQ(core.call("print_document", {{"path", (dir / "gone.md").string()}}).message(),
            "Failed to read file: No such file or directory (os error 2)");
  // The packages need somewhere to go.
  EXPECT_FALSE(core.call("export_epub", {{"path", doc.string()}}).ok());
  EXPECT_FALSE(core.call("export_quiren", {{"path", doc.string()}}).ok());
  EXPECT_FALSE(core.call("export_html", {{"path", doc.string()}, {"themeJson", 5}}).ok());
}

// A script exports and prints in its page layout: Courier 12 pt on US Letter sheets, the title
// page first, one sheet per page of the page model, each element at its indent.
TEST(ScreenplayExport, UsesTheTypesetPageLayout) {
  std::string script =
      "Title: *NIGHT* & DAY\nAuthor: Mara Quell\nDraft date: 3 March 2025\n\n"
      "INT. CORRIDOR - NIGHT #1#\n\nLights hum. [[cut this]]\n\n"
      "ADA (V.O.)\n(into phone)\nTell them <soon>.\n\n"
      "JONAH\nAda?\n\nADA ^\nNot now.\n\nCUT TO:\n\n===\n\n"
      "EXT. LOT - DAY\n\n/* boneyard */\n\n# Act two\n\n= a synopsis\n\n> THE END <\n";
  std::string page = page_for(script, "film.fountain");
  Screenplay play = read_screenplay(script);
  ASSERT_EQ(play.page_count, 2);
  EXPECT_TRUE(has(page, "<title>NIGHT &amp; DAY</title>")) << page.substr(0, 400);
  EXPECT_TRUE(has(page, "size: 8.5in 11in"));
  EXPECT_TRUE(has(page, "font-family: 'Courier Prime', Courier, 'Courier New', monospace; font-size: 12pt"));
  EXPECT_TRUE(has(page, "<section class=\"sheet title-page\">"));
  EXPECT_TRUE(has(page, "<p><em>NIGHT</em> &amp; DAY</p>"));
  EXPECT_TRUE(has(page, "<section class=\"sheet\" data-page=\"1\">"));
  EXPECT_TRUE(has(page, "<section class=\"sheet\" data-page=\"2\">\n<div class=\"page-number\">2.</div>"));
  EXPECT_FALSE(has(page, "data-page=\"3\""));
  EXPECT_TRUE(has(page, "<p class=\"scene-heading\"><span class=\"scene-number left\">1</span>INT. CORRIDOR - NIGHT"));
  EXPECT_TRUE(has(page,
                  "<p class=\"character\">ADA (V.O.)</p>\n<p class=\"parenthetical\">(into phone)</p>\n"
                  "<p class=\"dialogue\">Tell them &lt;soon&gt;.</p>"));
  EXPECT_TRUE(has(page, "<div class=\"dual\">\n<div class=\"dual-side\">\n<p class=\"character\">JONAH</p>"));
  EXPECT_TRUE(has(page, "<p class=\"transition\">CUT TO:</p>"));
  EXPECT_TRUE(has(page, "<p class=\"centered\">THE END</p>"));
  // The second scene is on the sheet after the forced break.
  EXPECT_GT(page.find("EXT. LOT - DAY"), page.find("data-page=\"2\""));
  for (const char* unprinted : {"cut this", "boneyard", "Act two", "a synopsis", "<script"})
    EXPECT_FALSE(has(page, unprinted)) << unprinted;

  // Printing hands over the same page; a script that is not UTF-8 is refused like any document.
  EXPECT_THROW(page_for("INT. A\xE2\x82", "bad.fountain"), CommandError);
}

// A speech that runs over a page end is printed as a typist breaks it: (MORE) under its last
// line on the first sheet, the cue again with (CONT'D) at the head of the next, whether it
// breaks inside a long line of dialogue or between its elements; a cue already marked CONT'D
// is not marked twice.
TEST(ScreenplayExport, BreaksASpeechWithMoreAndContd) {
  std::string filler;
  for (int i = 0; i < 25; ++i) filler += "Line.\n\n";  // 49 of page 1's 55 lines
  struct Case {
    const char* speech;
    const char* first_sheet_end;  // what page 1 ends with
    const char* second_sheet_start;
  } cases[] = {
      {"BOB (V.O.)\nI came here today. I wanted to say something about the lamp, and the sea, and you. It is "
       "late now and the ferry has gone. We stay. Go home.\n",
       "<p class=\"dialogue\">I came here today. I wanted to say something about the lamp, and the sea, and you.</p>\n"
       "<p class=\"more\">(MORE)</p>\n</section>\n",
       "<div class=\"page-number\">2.</div>\n<p class=\"character\">BOB (V.O.) (CONT'D)</p>\n"
       "<p class=\"dialogue\">It is late now and the ferry has gone. We stay. Go home.</p>"},
      {"BOB (CONT'D)\n(low)\nOne.\nTwo.\n(louder)\nThree.\nFour.\n",
       "<p class=\"dialogue\">One.\nTwo.</p>\n<p class=\"more\">(MORE)</p>\n</section>\n",
       "<div class=\"page-number\">2.</div>\n<p class=\"character\">BOB (CONT'D)</p>\n"
       "<p class=\"parenthetical\">(louder)</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speech);
    std::string page = page_for(filler + c.speech, "film.fountain");
    EXPECT_TRUE(has(page, c.first_sheet_end)) << page.substr(page.find("data-page=\"1\""));
    EXPECT_TRUE(has(page, c.second_sheet_start));
    EXPECT_FALSE(has(page, "data-page=\"3\""));
    EXPECT_EQ(page.find("(MORE)"), page.rfind("(MORE)")) << "once";
  }
  // A speech that fits is never marked.
  std::string page = page_for("BOB\nOne.\nTwo.\n", "film.fountain");
  EXPECT_FALSE(has(page, "(MORE)"));
  EXPECT_FALSE(has(page, "CONT'D"));
}

// The printed page sets the spaces typed between two words as one, as the page model counts
// them, keeps a line's own indentation and its line breaks, and never breaks a line inside a
// word at its hyphen.
TEST(ScreenplayExport, SetsSpacesAsTheyAreCounted) {
  std::string page = page_for("!Stop.  Go.\n   Indented \t line.\nEnd -- well-lit.\n", "film.fountain");
  EXPECT_TRUE(has(page, "<p class=\"action\">Stop. Go.\n   Indented line.\nEnd -\u2060- well-\u2060lit.</p>"))
      << page.substr(page.find("data-page=\"1\""));
}

}  // namespace
