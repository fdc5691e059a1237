#include "export/export_fonts.h"

#include "util/base64.h"

namespace quiren {

namespace {

struct Face {
  std::string_view file;
  std::string_view family;
  int weight;
  bool italic;
  // The body uses the face when it holds one of these openings (empty: always).
  std::initializer_list<std::string_view> used_by;
};

// Which stylesheet rule needs which face: body text in Newsreader (italic for emphasis and
// quotes, 600 for strong text), h1–h3 in Playfair Display, h4–h6 and tables in Inter, code in
// JetBrains Mono.
const Face kFaces[] = {
    {"newsreader-latin-400-normal", "Newsreader", 400, false, {}},
    {"newsreader-latin-400-italic", "Newsreader", 400, true, {"<em", "<blockquote", "<i>", "<cite", "<dfn", "<var"}},
    {"newsreader-latin-600-normal", "Newsreader", 600, false, {"<strong", "<b>", "<dt"}},
    {"playfair-display-latin-500-normal", "Playfair Display", 500, false, {"<h1", "<h2"}},
    {"playfair-display-latin-400-italic", "Playfair Display", 400, true, {"<h3"}},
    {"inter-latin-400-normal", "Inter", 400, false, {"<table"}},
    {"inter-latin-500-normal", "Inter", 500, false, {"<h5", "<h6"}},
    {"inter-latin-600-normal", "Inter", 600, false, {"<h4", "<th"}},
    {"jetbrains-mono-latin-400-normal", "JetBrains Mono", 400, false, {"<code", "<pre", "<kbd", "<samp"}},
};

std::string_view font_bytes(std::string_view name) {
  for (const EmbeddedFont& font : embedded_fonts())
    if (font.name == name) return font.bytes;
  return {};
}

}  // namespace

std::string export_font_faces(std::string_view body_html) {
  std::string css;
  for (const Face& face : kFaces) {
    bool used = face.used_by.size() == 0;
    for (std::string_view opening : face.used_by)
      if (!used && body_html.find(opening) != std::string_view::npos) used = true;
    std::string_view bytes = font_bytes(face.file);
    if (!used || bytes.empty()) continue;
    css += "  @font-face { font-family: '";
    css += face.family;
    css += "'; font-style: ";
    css += face.italic ? "italic" : "normal";
    css += "; font-weight: " + std::to_string(face.weight);
    css += "; font-display: block; src: url(data:font/woff2;base64,";
    css += base64_encode(bytes);
    css += ") format('woff2'); }\n";
  }
  return css;
}

}  // namespace quiren
