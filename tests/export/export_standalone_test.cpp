/*
 * Checks that turning documents into a standalone page leaves nothing in it that could run, load
 * or navigate by script, while text, links, tables and allowed images survive. The tests first
 * take the parts one at a time: the sanitizer, the colour check, the image embedder and the choice
 * of fonts. A page test then writes a document and its picture to a temporary folder and sends
 * them through the whole export. The image steps share one small PNG header, and most sanitizer
 * checks share a helper that refuses every picture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "export/export_colors.h"
#include "export/export_document.h"
#include "export/export_fonts.h"
#include "export/export_images.h"
#include "export/export_sanitize.h"
#include "support/test_support.h"
#include "util/base64.h"
#include "util/image_sniff.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

bool has(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// The callback stands in for the image embedder and refuses each source, so no src can appear in
// the output, whatever the markup asks for.
std::string clean(std::string_view html) {
  return sanitize_export_html(html, [](std::string_view) { return std::nullopt; });
}

// The body of an exported page (between <body> and </body>).
std::string body_of(const std::string& page) {
  // The slice starts at the tag itself, so the result includes "<body>". A page without that tag
  // makes substr throw, which fails the test instead of checking an empty string.
  auto start = page.find("<body>");
  // Searching from the end means a "</body>" quoted inside the content cannot cut the slice short.
  auto end = page.rfind("</body>");
  return page.substr(start, end - start);
}

// The length is given because the bytes contain NULs, at which a plain C string would stop: 8
// signature bytes, 4 of chunk length and the 4 letters IHDR make 16. There is no picture data, so
// the embedder must be satisfied by the leading bytes.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

TEST(ExportSanitize, HostileMarkupNeverSurvives) {
  // Each payload must lose what could run, load or navigate; the text around it stays.
  const std::pair<const char*, std::vector<const char*>> cases[] = {
      {"<script>alert(1)</script>ok", {"<script", "alert"}},
      {"<img src=x onerror=alert(1)>ok", {"onerror", "alert", "src="}},
      {"<svg onload=alert(1)><circle/></svg>ok", {"<svg", "onload", "circle"}},
      {"<iframe srcdoc='<script>alert(1)</script>'></iframe>ok", {"iframe", "srcdoc", "alert"}},
      {"<meta http-equiv=refresh content='0;url=https://evil.example'>ok", {"<meta", "refresh", "evil"}},
      {"<a href='javascript:alert(1)'>ok</a>", {"javascript", "href"}},
      {"<a href=' jav&#x09;ascript:alert(1)'>ok</a>", {"ascript", "href"}},
      {"<a href='data:text/html,<script>alert(1)</script>'>ok</a>", {"data:", "href", "alert"}},
      {"<object data=x.swf></object><embed src=x.swf>ok", {"object", "embed", "swf"}},
      {"<style>body{background:url(https://evil.example/b)}</style>ok", {"<style", "evil"}},
      {"<p style=\"background:url('https://evil.example/b')\">ok</p>", {"style=", "evil"}},
      {"<form action=https://evil.example><button>go</button><input name=q></form>ok",
       {"form", "button", "name=", "evil"}},
      {"<math><mtext><img src=x onerror=alert(1)></mtext></math>ok", {"math", "onerror", "alert"}},
      {"<div onclick=alert(1) onmouseover=alert(2)>ok</div>", {"onclick", "onmouseover", "alert"}},
      {"<base href=https://evil.example/>ok", {"<base", "evil"}},
      {"<link rel=stylesheet href=https://evil.example/s.css>ok", {"<link", "evil"}},
      {"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></p></noscript>ok", {"onerror", "alert"}},
      {"<template><script>alert(1)</script></template>ok", {"template", "alert"}},
      {"<textarea><img src=x onerror=alert(1)></textarea>ok", {"textarea", "onerror"}},
      {"<!-- <script>alert(1)</script> -->ok", {"<!--", "alert"}},
  };
  // The banned words are plain, case-sensitive substrings of the output, so a payload that was
  // merely escaped and left as visible text would fail too.
  for (const auto& [payload, banned] : cases) {
    std::string out = clean(payload);
    // Without this check a sanitizer that returned nothing at all would pass the whole table.
    EXPECT_TRUE(has(out, "ok")) << payload << " → " << out;
    for (const char* word : banned) EXPECT_FALSE(has(out, word)) << payload << " → " << out;
  }
}

TEST(ExportSanitize, KeepsWhatReadersNeed) {
  // Each pair is input and exact output. Where they differ, the output shows the normal form: open
  // tags get closed, a bare attribute gains an empty value, an unknown tag gives way to its
  // content, and a checkbox is made disabled while other inputs vanish. An HTML parser drops one
  // line end directly after <pre>, so the case with two of them proves that the writer puts it
  // back.
  const std::pair<const char*, const char*> cases[] = {
      {"<p>a &amp; b &lt; c</p>", "<p>a &amp; b &lt; c</p>"},
      {"<a href=\"https://x.org/a?b=1&amp;c=2\" title=\"T\">x</a>",
       "<a href=\"https://x.org/a?b=1&amp;c=2\" title=\"T\">x</a>"},
      {"<a href=\"#notes\">n</a><a href=\"mailto:a@b.c\">m</a><a href=\"other.md\">o</a>",
       "<a href=\"#notes\">n</a><a href=\"mailto:a@b.c\">m</a><a href=\"other.md\">o</a>"},
      {"<td style=\"text-align: center\">1</td>", "1"},  // a cell outside a table is no cell
      {"<table><tbody><tr><td style=\"text-align: center\" colspan=\"2\">1</td></tr></tbody></table>",
       "<table><tbody><tr><td style=\"text-align: center\" colspan=\"2\">1</td></tr></tbody></table>"},
      {"<details open><summary>More</summary>text</details>",
       "<details open=\"\"><summary>More</summary>text</details>"},
      {"<span class=\"math inline\">x^2</span>", "<span class=\"math inline\">x^2</span>"},
      {"<h2 id=\"a\">A <em>b</em></h2>", "<h2 id=\"a\">A <em>b</em></h2>"},
      {"<input disabled=\"\" type=\"checkbox\" checked=\"\"/>",
       "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>"},
      {"<input type=\"checkbox\">", "<input type=\"checkbox\" disabled=\"\"/>"},
      {"<input type=\"text\" value=\"x\">", ""},
      {"<custom-tag>inner <b>bold</b></custom-tag>", "inner <b>bold</b>"},
      {"<pre><code>\n\nx &lt; y\n</code></pre>", "<pre><code>\n\nx &lt; y\n</code></pre>"},
      {"<pre>\n\nfirst</pre>", "<pre>\n\nfirst</pre>"},
      {"<br><hr><img alt=\"pic\" src=\"p.png\">", "<br /><hr /><img alt=\"pic\" />"},
      {"<p>unclosed <b>bold", "<p>unclosed <b>bold</b></p>"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(clean(in), expected) << in;

  // Image sources go through the embedder alone.
  std::string out = sanitize_export_html("<img src=\"a.png\" alt=\"A\"><img src=\"b.png\" alt=\"B\">",
                                         [](std::string_view src) -> std::optional<std::string> {
                                           // Only a.png is answered, so the two images show both
                                           // outcomes: the first carries the returned value as its
                                           // src, the second loses src but keeps its alt text.
                                           if (src == "a.png") return "data:image/png;base64,AAAA";
                                           return std::nullopt;
                                         });
  EXPECT_EQ(out, "<img src=\"data:image/png;base64,AAAA\" alt=\"A\" /><img alt=\"B\" />");
}

TEST(ExportSanitize, DeepMarkupBecomesText) {
  std::string deep;
  // Nothing closes these tags, so the depth grows by one with each, far beyond what a tree walk by
  // recursion could be expected to bear.
  for (int i = 0; i < 50000; ++i) deep += "<div>";
  deep += "x<script>alert(1)</script>";
  EXPECT_GT(nesting_upper_bound(deep), 2000u);
  std::string out = clean(deep);
  // The whole input comes back escaped inside one <pre>, which is also why the script after the
  // divs is harmless: its "<" is text by then.
  EXPECT_TRUE(out.starts_with("<pre>&lt;div&gt;"));
  EXPECT_FALSE(has(out, "<script"));
  // The closed <p> gives its level back and the void <br> and <img> add none, so the deepest point
  // is the <span> in the <div>: 2.
  EXPECT_EQ(nesting_upper_bound("<p>a</p><br><img src=x><div><span></span></div>"), 2u);
}

TEST(ExportColors, OnlyColoursByTheGrammar) {
  for (const char* good : {"#abc", "#ABCD", "#a1b2c3", "#a1b2c3d4", "red", "RebeccaPurple", "transparent",
                           "currentColor", "rgb(1, 2, 3)", "rgba(140, 80, 30, 0.2)", "rgb(1 2 3 / 50%)",
                           "hsl(120deg 50% 50%)", "hsla(120, 50%, 50%, .5)", "oklch(0.7 0.1 200)", "lab(50% 20 -30)"})
    EXPECT_TRUE(is_css_colour(good)) << good;
  // The entire string has to be a colour. Several of these begin with a valid one, such as "red;"
  // or "rgb(1, 2, 3))", and must fail for what follows it, since the value ends up in a
  // stylesheet.
  for (const char* bad : {"", "#ab", "#abcdefg", "red;", "red}body{background:url(https://evil.example/x)}",
                          "url(https://evil.example/x)", "rgb(1,2,3);x:y", "rgb(var(--x))", "notacolour",
                          "expression(alert(1))", "rgb(1, 2, 3))", "rgb(1,2,3)}</style><script>"})
    EXPECT_FALSE(is_css_colour(bad)) << bad;

  ExportColors colors =
      export_colors(R"({"accent":"red}h1{background:url(https://evil.example/x)}","content-bg":"navy"})");
  // A refused colour falls back to its own default and does not spoil the others: "navy" from the
  // same JSON is still taken.
  EXPECT_EQ(colors.accent, ExportColors{}.accent);
  EXPECT_EQ(colors.background, "navy");
}

TEST(ExportImages, RelativeImagesBecomeDataUrls) {
  TempDir dir;
  dir.write("doc/img/dot.png", kPng);
  dir.write("shared/up.png", kPng);
  dir.write("doc/img/fake.png", "this is text, not a picture");
  dir.write("doc/img/notes.txt", "text");
  dir.write("doc/img/my pic.png", kPng);
  // This document is never written; its path only gives the folder against which relative sources
  // are resolved.
  std::string doc = (dir / "doc/readme.md").string();
  std::string expected = "data:image/png;base64," + base64_encode(kPng);
  EXPECT_EQ(embed_image("img/dot.png", doc), expected);
  // The query and fragment are cut before the file is looked up, so this names the same dot.png.
  EXPECT_EQ(embed_image("./img/dot.png?v=2#x", doc), expected);
  EXPECT_EQ(embed_image("../shared/up.png", doc), expected);
  EXPECT_EQ(embed_image("img/my%20pic.png", doc), expected);
  EXPECT_EQ(embed_image((dir / "doc/img/dot.png").string(), doc), expected);
  EXPECT_EQ(embed_image("file://" + (dir / "doc/img/dot.png").string(), doc), expected);
  // Each source fails for its own reason, among them a missing file, text under a .png name, a
  // folder, a remote address, a file URL with a host and an encoded NUL.
  for (std::string src :
       {"img/missing.png", "img/fake.png", "img/notes.txt", "img", "https://example.org/a.png",
        "data:image/png;base64,AAAA", "javascript:alert(1)//.png", "file://host/x.png", "img/%00.png", ""})
    EXPECT_FALSE(embed_image(src, doc)) << src;

  // A named pipe with an image name neither blocks nor is read.
  std::string fifo = (dir / "doc/img/pipe.png").string();
  // Opening a pipe for reading waits until a writer comes, and none ever does here. An embedder
  // that opened it the ordinary way would hang this test, not fail it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(embed_image("img/pipe.png", doc));

  EXPECT_TRUE(image_bytes_match("image/gif", "GIF89a..."));
  EXPECT_TRUE(image_bytes_match("image/svg+xml", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
  EXPECT_FALSE(image_bytes_match("image/jpeg", kPng));
  EXPECT_EQ(base64_encode(""), "");
  // Inputs of one, two and six bytes cover each padding: two signs, one sign and none.
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
}

TEST(ExportPage, StandsAloneAndRunsNothing) {
  TempDir dir;
  dir.write("notes/img/dot.png", kPng);
  auto md = dir.write("notes/page.md",
                      "# Title\n\n![dot](img/dot.png) ![gone](img/gone.png) ![remote](https://example.org/r.png)\n\n"
                      "<img src=x onerror=alert(1)><script>alert(2)</script>\n\n"
                      "[bad](javascript:alert(3)) www.example.org $x^2$\n");
  std::string page = export_page_from_file(md.string(), std::nullopt);
  std::string body = body_of(page);
  EXPECT_TRUE(has(body, "<img src=\"data:image/png;base64,")) << body;
  EXPECT_TRUE(has(body, "<img alt=\"gone\" />")) << body;
  EXPECT_TRUE(has(body, "<img alt=\"remote\" />")) << body;
  EXPECT_TRUE(has(body, "<a href=\"http://www.example.org\">www.example.org</a>")) << body;
  EXPECT_TRUE(has(body, "<span class=\"math inline\">x^2</span>")) << body;
  // This searches the whole page, not just the body, so the head may not contain a script either.
  for (const char* word : {"onerror", "<script", "alert", "javascript"}) EXPECT_FALSE(has(page, word)) << word;

  // Plain text with markup in it exports just as inert.
  auto txt = dir.write("notes/note.txt", "hello <img src=x onerror=alert(1)> <svg onload=alert(2)>");
  // The attribute names must be gone altogether, so showing the tags as escaped text would not
  // pass.
  std::string plain = export_page_from_file(txt.string(), std::nullopt);
  EXPECT_FALSE(has(plain, "onerror"));
  EXPECT_FALSE(has(plain, "onload"));
  EXPECT_TRUE(has(plain, "Content-Security-Policy"));
}

TEST(ExportFonts, OnlyTheFacesTheBodyUses) {
  auto families = [](const std::string& css) {
    std::vector<std::string> out;
    for (auto at = css.find("font-family: '"); at != std::string::npos; at = css.find("font-family: '", at + 1)) {
      // 14 is the length of "font-family: '", and 13 and 12 below are those of "font-weight: " and
      // "font-style: ". Both searches run forward from the family name, so each face must state
      // its family first, or the values of the next face would be read.
      auto start = at + 14;
      auto weight = css.find("font-weight: ", start) + 13;
      out.push_back(css.substr(start, css.find('\'', start) - start) + " " + css.substr(weight, 3) +
                    (css.compare(css.find("font-style: ", start) + 12, 6, "italic") == 0 ? " italic" : ""));
    }
    return out;
  };
  EXPECT_EQ(families(export_font_faces("<p>plain</p>")), std::vector<std::string>{"Newsreader 400"});
  // The order is compared as well: the heading comes first in the body, yet its face follows both
  // Newsreader ones.
  EXPECT_EQ(families(export_font_faces("<h1>T</h1><p><em>e</em> <code>c</code></p>")),
            (std::vector<std::string>{"Newsreader 400", "Newsreader 400 italic", "Playfair Display 500",
                                      "JetBrains Mono 400"}));
  EXPECT_EQ(families(export_font_faces("<h3>x</h3><table><tr><th>h</th></tr></table>")),
            (std::vector<std::string>{"Newsreader 400", "Playfair Display 400 italic", "Inter 400", "Inter 600"}));
  // Every face the stylesheet names is compiled in, as woff2.
  EXPECT_EQ(embedded_fonts().size(), 9u);
  // WOFF2 files begin with these four bytes.
  for (const auto& font : embedded_fonts()) EXPECT_TRUE(font.bytes.starts_with("wOF2")) << font.name;
}

}  // namespace
