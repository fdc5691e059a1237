#pragma once
#include <span>
#include <string>
#include <string_view>

namespace quiren {

// A woff2 face compiled into the program, named after its file ("inter-latin-600-normal").
struct EmbeddedFont {
  std::string_view name;
  std::string_view bytes;
};

std::span<const EmbeddedFont> embedded_fonts();

// @font-face rules, each with its face inline as a data: URL, for just the faces the
// stylesheet applies to the elements `body_html` holds (no headings, no Playfair Display).
std::string export_font_faces(std::string_view body_html);

}  // namespace quiren
