#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quiren {

// The colours of an exported page, taken from the active theme's colour tokens. The defaults are
// the Parchment theme's, whose muted text and links keep AA contrast on its background.
struct ExportColors {
  std::string background = "#f5efe6";
  std::string text = "#3c3228";
  std::string heading = "#1a1510";
  std::string link = "#73421a";
  std::string code_background = "#ebe3d8";
  std::string selection = "rgba(140, 80, 30, 0.2)";
  std::string accent = "#73421a";
  std::string accent_muted = "rgba(140, 80, 30, 0.5)";
  std::string text_muted = "rgba(60, 50, 40, 0.8)";
  std::string border = "rgba(60, 50, 40, 0.1)";
  std::string quote_background;  // derived from code_background
};

// Reads the theme's colour map (a JSON object of strings). Anything else, or no theme at all,
// gives the light parchment defaults; a missing key keeps its default.
ExportColors export_colors(const std::optional<std::string>& theme_json);

// Whether `value` is a CSS colour by the colour grammar: a hex colour, a colour keyword, or a
// colour function (rgb, hsl, hwb, lab, lch, oklab, oklch) of numeric arguments.
bool is_css_colour(std::string_view value);

}  // namespace quiren
