#include "export/export_colors.h"

#include <algorithm>
#include <array>
#include <regex>

#include "util/json_out.h"

namespace quiren {

namespace {

// The colour keywords of CSS Color 4 (lower case), besides transparent and currentcolor.
constexpr std::array<std::string_view, 148> kNamedColours = {
    "aliceblue",
    "antiquewhite",
    "aqua",
    "aquamarine",
    "azure",
    "beige",
    "bisque",
    "black",
    "blanchedalmond",
    "blue",
    "blueviolet",
    "brown",
    "burlywood",
    "cadetblue",
    "chartreuse",
    "chocolate",
    "coral",
    "cornflowerblue",
    "cornsilk",
    "crimson",
    "cyan",
    "darkblue",
    "darkcyan",
    "darkgoldenrod",
    "darkgray",
    "darkgreen",
    "darkgrey",
    "darkkhaki",
    "darkmagenta",
    "darkolivegreen",
    "darkorange",
    "darkorchid",
    "darkred",
    "darksalmon",
    "darkseagreen",
    "darkslateblue",
    "darkslategray",
    "darkslategrey",
    "darkturquoise",
    "darkviolet",
    "deeppink",
    "deepskyblue",
    "dimgray",
    "dimgrey",
    "dodgerblue",
    "firebrick",
    "floralwhite",
    "forestgreen",
    "fuchsia",
    "gainsboro",
    "ghostwhite",
    "gold",
    "goldenrod",
    "gray",
    "green",
    "greenyellow",
    "grey",
    "honeydew",
    "hotpink",
    "indianred",
    "indigo",
    "ivory",
    "khaki",
    "lavender",
    "lavenderblush",
    "lawngreen",
    "lemonchiffon",
    "lightblue",
    "lightcoral",
    "lightcyan",
    "lightgoldenrodyellow",
    "lightgray",
    "lightgreen",
    "lightgrey",
    "lightpink",
    "lightsalmon",
    "lightseagreen",
    "lightskyblue",
    "lightslategray",
    "lightslategrey",
    "lightsteelblue",
    "lightyellow",
    "lime",
    "limegreen",
    "linen",
    "magenta",
    "maroon",
    "mediumaquamarine",
    "mediumblue",
    "mediumorchid",
    "mediumpurple",
    "mediumseagreen",
    "mediumslateblue",
    "mediumspringgreen",
    "mediumturquoise",
    "mediumvioletred",
    "midnightblue",
    "mintcream",
    "mistyrose",
    "moccasin",
    "navajowhite",
    "navy",
    "oldlace",
    "olive",
    "olivedrab",
    "orange",
    "orangered",
    "orchid",
    "palegoldenrod",
    "palegreen",
    "paleturquoise",
    "palevioletred",
    "papayawhip",
    "peachpuff",
    "peru",
    "pink",
    "plum",
    "powderblue",
    "purple",
    "rebeccapurple",
    "red",
    "rosybrown",
    "royalblue",
    "saddlebrown",
    "salmon",
    "sandybrown",
    "seagreen",
    "seashell",
    "sienna",
    "silver",
    "skyblue",
    "slateblue",
    "slategray",
    "slategrey",
    "snow",
    "springgreen",
    "steelblue",
    "tan",
    "teal",
    "thistle",
    "tomato",
    "turquoise",
    "violet",
    "wheat",
    "white",
    "whitesmoke",
    "yellow",
    "yellowgreen",
};

void derive(ExportColors& c) {
  c.quote_background = "color-mix(in srgb, " + c.code_background + " 40%, transparent)";
}

}  // namespace

bool is_css_colour(std::string_view value) {
  std::string v(value);
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (v == "transparent" || v == "currentcolor") return true;
  if (std::find(kNamedColours.begin(), kNamedColours.end(), v) != kNamedColours.end()) return true;
  // Hex forms, and the colour functions with numeric arguments (numbers, percentages, angles,
  // "none"), separated by commas, blanks or the alpha slash.
  static const std::regex hex("#([0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})");
  static const std::regex function(
      R"re((rgba?|hsla?|hwb|lab|lch|oklab|oklch)\( *(([-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?(%|deg|rad|grad|turn)?|none) *[,/]? *){1,5}\))re");
  return std::regex_match(v, hex) || std::regex_match(v, function);
}

ExportColors export_colors(const std::optional<std::string>& theme_json) {
  ExportColors colors;
  if (theme_json) {
    Json theme = Json::parse(*theme_json, nullptr, /*allow_exceptions=*/false);
    bool all_strings = theme.is_object();
    if (all_strings)
      for (const auto& [key, value] : theme.items())
        if (!value.is_string()) all_strings = false;
    // One value that is not a colour text discards the whole theme, as a damaged theme
    // should not half-apply.
    if (all_strings) {
      auto take = [&](const char* key, std::string& slot) {
        auto it = theme.find(key);
        if (it == theme.end()) return;
        // Values go into the page's stylesheet, and an imported theme is outside input: only
        // what reads as a colour goes in, so no value can end a rule or open another. The
        // empty value stays empty (the declaration then simply does not apply).
        const auto& value = it->get_ref<const std::string&>();
        if (value.empty() || is_css_colour(value)) slot = value;
      };
      take("content-bg", colors.background);
      take("content-text", colors.text);
      take("content-heading", colors.heading);
      take("content-link", colors.link);
      take("content-code-bg", colors.code_background);
      take("content-selection", colors.selection);
      take("accent", colors.accent);
      take("accent-muted", colors.accent_muted);
      take("chrome-text-muted", colors.text_muted);
      take("chrome-border", colors.border);
    }
  }
  derive(colors);
  return colors;
}

}  // namespace quiren
