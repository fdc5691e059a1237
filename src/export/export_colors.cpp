#include "export/export_colors.h"

#include "util/json_out.h"

namespace quiren {

namespace {

void derive(ExportColors& c) {
  c.quote_background = "color-mix(in srgb, " + c.code_background + " 40%, transparent)";
}

}  // namespace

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
        // Values go into the page's style element verbatim; one that could close that element
        // (an imported theme is outside input) is not a colour, so the slot keeps its default.
        const auto& value = it->get_ref<const std::string&>();
        if (value.find('<') == std::string::npos) slot = value;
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
