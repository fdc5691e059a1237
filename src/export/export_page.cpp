/*
 * Assembles a complete HTML document as one string from a title, a set of colours and a body. The
 * stylesheet is a constant template: a single left-to-right scan copies it out, asking a name
 * lookup about each brace group and putting a colour where the name is known. The page builder
 * then joins head, policy, font faces, filled stylesheet and body in document order. Nothing is
 * kept between calls, and title, colours and body are inserted without escaping, so callers must
 * hand them over ready for their place.
 */
#include "export/export_page.h"

#include "export/export_fonts.h"

namespace quiren {

namespace {

// The exported page loads nothing and runs nothing: its images and fonts are inline data, and
// the policy says so to the browser as well, whatever the body holds.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:";

// The reader's look, rule by rule. Each {slot} is replaced by an export colour.
constexpr std::string_view kStylesheet = R"CSS(
  *, *::before, *::after { box-sizing: border-box; }
  html { -webkit-font-smoothing: antialiased; -moz-osx-font-smoothing: grayscale; text-rendering: optimizeLegibility; }
  body { max-width: 760px; margin: 0 auto; padding: 4rem 2.5rem 6rem; font-family: 'Newsreader', Georgia, 'Times New Roman', serif; font-size: 18px; line-height: 1.75; color: {text}; background: {background}; }
  ::selection { background: {selection}; }

  /* Title */
  h1 { font-family: 'Playfair Display', 'Newsreader', Georgia, serif; font-size: clamp(2rem, 4.5vw, 2.8rem); font-weight: 500; line-height: 1.15; letter-spacing: -0.02em; color: {heading}; margin: 0 0 1.5rem; padding-top: 2.5rem; }

  /* Section heading */
  h2 { font-family: 'Playfair Display', 'Newsreader', Georgia, serif; font-size: 1.6rem; font-weight: 500; line-height: 1.2; letter-spacing: -0.01em; color: {heading}; margin: 0 0 1rem; padding-top: 2.5rem; }

  /* Italic accent heading */
  h3 { font-family: 'Playfair Display', 'Newsreader', Georgia, serif; font-size: 1.15rem; font-weight: 400; font-style: italic; line-height: 1.3; color: {accent}; margin: 2rem 0 0.75rem; }

  /* Label heading */
  h4 { font-family: 'Inter', -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif; font-size: 0.8rem; font-weight: 600; line-height: 1.4; letter-spacing: 0.08em; text-transform: uppercase; color: {text_muted}; margin: 2rem 0 0.75rem; }
  h5, h6 { font-family: 'Inter', -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif; font-size: 0.78rem; font-weight: 500; letter-spacing: 0.04em; text-transform: uppercase; color: {text_muted}; margin: 1.5rem 0 0.5rem; line-height: 1.4; }
  h6 { opacity: 0.7; }

  /* Body */
  p { margin: 0 0 1.5rem; }
  a { color: {link}; text-decoration: none; text-underline-offset: 3px; text-decoration-thickness: 1px; transition: text-decoration-color 0.15s ease; }
  a:hover { text-decoration: underline; text-decoration-color: {accent_muted}; }
  strong { font-weight: 600; color: {heading}; }
  em { font-style: italic; }

  /* Code */
  code { font-family: 'JetBrains Mono', 'SF Mono', 'Fira Code', 'Cascadia Code', monospace; font-size: 0.82em; padding: 2px 6px; border-radius: 4px; background: {code_background}; }
  pre { background: {code_background}; padding: 1.25rem; border-radius: 6px; overflow-x: auto; margin: 1.5rem 0; line-height: 1.5; }
  pre code { padding: 0; background: none; font-size: 0.85em; }

  /* Blockquote */
  blockquote { border-left: 3px solid {accent}; margin: 1.5rem 0; padding: 0.75rem 1.25rem; color: {text_muted}; font-style: italic; background: {quote_background}; border-radius: 0 4px 4px 0; }
  blockquote p:last-child { margin-bottom: 0; }

  /* Lists — em-dash style */
  ul { list-style: none; margin: 0.5rem 0 1.5rem 0; padding-left: 1.5em; }
  ul > li { position: relative; margin: 0.35em 0; }
  ul > li::before { content: "\2014"; position: absolute; left: -1.5em; color: {accent_muted}; font-weight: 300; }
  ol { margin: 0.5rem 0 1.5rem 1.5em; }
  ol > li { margin: 0.35em 0; padding-left: 0.25em; }
  ol > li::marker { color: {accent_muted}; }

  /* Tables */
  table { width: 100%; border-collapse: collapse; margin: 1.5rem 0; font-size: 0.9em; font-family: 'Inter', -apple-system, sans-serif; }
  th, td { padding: 10px 14px; border: 1px solid {border}; text-align: left; }
  th { font-weight: 600; font-size: 0.78em; letter-spacing: 0.04em; text-transform: uppercase; color: {text_muted}; background: {code_background}; }

  /* Horizontal rule */
  hr { border: none; border-top: 1px solid {border}; max-width: 120px; margin: 3rem auto; }

  /* Images */
  img { max-width: 100%; border-radius: 6px; margin: 0.5rem 0; }

  /* Task lists */
  ul:has(> li > input[type="checkbox"]) { padding-left: 0.5em; }
  ul > li:has(> input[type="checkbox"])::before { display: none; }
  input[type="checkbox"] { margin-right: 0.5em; accent-color: {accent}; }

  /* Footnotes */
  .footnote-definition { font-size: 0.85em; color: {text_muted}; margin-top: 2rem; padding-top: 1rem; border-top: 1px solid {border}; }

  /* Maths: the TeX source, until the exporting page puts the typeset form in its place */
  .math:not(.typeset) { font-family: 'JetBrains Mono', 'SF Mono', monospace; font-size: 0.85em; }
  .math.display { display: block; margin: 1.5rem 0; text-align: center; overflow-x: auto; }

  /* Diagrams (drawn by the exporting page) */
  .mermaid-diagram { margin: 1.5rem 0; text-align: center; overflow-x: auto; }
  .mermaid-diagram svg { max-width: 100%; height: auto; }

  /* Print */
  @media print {
    body { padding: 0; font-size: 12pt; color: #000; background: #fff; }
    a { color: #000; text-decoration: underline; }
    pre, code { background: #f5f5f5; }
    blockquote { border-color: #999; background: transparent; }
  }
)CSS";

// Maps a placeholder name to the matching colour by exact, case-sensitive comparison. The pointer
// refers into `c`, so it is valid only as long as that object. A new placeholder in the stylesheet
// needs a line here too, or its braces and name go into the CSS literally.
const std::string* slot(const ExportColors& c, std::string_view name) {
  if (name == "background") return &c.background;
  if (name == "text") return &c.text;
  if (name == "heading") return &c.heading;
  if (name == "link") return &c.link;
  if (name == "code_background") return &c.code_background;
  if (name == "selection") return &c.selection;
  if (name == "accent") return &c.accent;
  if (name == "accent_muted") return &c.accent_muted;
  if (name == "text_muted") return &c.text_muted;
  if (name == "border") return &c.border;
  if (name == "quote_background") return &c.quote_background;
  // Null is an ordinary answer: the scan also asks about the contents of CSS rule blocks, and this
  // tells it to leave them alone.
  return nullptr;
}

// Fills the {slot} placeholders. Braces that do not name a slot (the rule blocks) stay.
std::string fill_stylesheet(const ExportColors& colors) {
  std::string out;
  // The extra 512 bytes are only headroom for colours longer than their placeholders; the string
  // still grows if they need more.
  out.reserve(kStylesheet.size() + 512);
  std::size_t pos = 0;
  while (pos < kStylesheet.size()) {
    auto open = kStylesheet.find('{', pos);
    // No brace is left, so the append after the loop copies the remainder.
    if (open == std::string_view::npos) break;
    auto close = kStylesheet.find('}', open);
    // The candidate name runs from this brace to the nearest closing one. For `h6 { opacity: 0.7;
    // }` it is ` opacity: 0.7; `, which matches no slot.
    const std::string* value =
        close == std::string_view::npos ? nullptr : slot(colors, kStylesheet.substr(open + 1, close - open - 1));
    if (!value) {
      // Copies up to and including the brace, then resumes just inside it rather than after the
      // closing one. In `hr { border: none; border-top: 1px solid {border}; ...`, the first try
      // spans from the rule's brace to the end of `{border}` and fails; stepping one character
      // past that brace lets the next search find `{border}` itself. Skipping to the closing brace
      // would leave the placeholder unfilled.
      out.append(kStylesheet.substr(pos, open + 1 - pos));
      pos = open + 1;
      continue;
    }
    // Here the braces are left out: `color: {text};` becomes `color: `, the colour, then `;` from
    // the next copy. The scan reads only the template, so an inserted colour is never searched for
    // placeholders.
    out.append(kStylesheet.substr(pos, open - pos));
    out += *value;
    pos = close + 1;
  }
  // Copies what follows the last brace handled. If `pos` equals the size, `substr` gives an empty
  // view and does not throw.
  out.append(kStylesheet.substr(pos));
  return out;
}

}  // namespace

std::string build_export_page(std::string_view escaped_title, const ExportColors& colors, std::string_view body_html) {
  std::string page;
  // A starting capacity only; embedded font data can push the page past it, and the string then
  // grows.
  page.reserve(body_html.size() + 8192);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n";
  // Kept first in the head because browsers look for the encoding declaration within the first
  // 1024 bytes.
  page += "<meta charset=\"utf-8\">\n";
  // A policy given in a meta element does not cover content before it, so it must stay ahead of
  // the style block and body. Its sources use single quotes, which lets it sit in this
  // double-quoted attribute.
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  page += kContentSecurityPolicy;
  page += "\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>";
  page += escaped_title;
  page += "</title>\n";
  page += "<style>\n";
  // Takes the same body that is written below, so the font choice matches the page's content. The
  // result is appended directly and does not pass through the placeholder scan.
  page += export_font_faces(body_html);
  page += fill_stylesheet(colors);
  page += "</style>\n</head>\n<body>\n";
  page += body_html;
  page += "\n</body>\n</html>\n";
  return page;
}

}  // namespace quiren
