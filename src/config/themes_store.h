#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json_out.h"

namespace quiren {

// A theme the user made, copied or imported in the page. Built-in themes live in the page and
// are never stored. `colors` keeps the tokens in the order the page gave them; tokens the page
// does not know are kept too, so an imported theme round-trips unchanged.
struct CustomTheme {
  std::string id;
  std::string name;
  std::string mode;  // "dark" or "light"
  std::vector<std::pair<std::string, std::string>> colors;

  bool operator==(const CustomTheme&) const = default;
};

// The page's theme record: {"id", "name", "mode", "builtin": false, "colors": {token: colour}}.
void to_json(Json& j, const CustomTheme& theme);

// Decodes one record; throws DecodeError with serde-like wording on a bad value. `builtin`
// may be absent; a stored theme is custom whatever it says.
CustomTheme custom_theme_from_json(const Json& j);
// A list of records with distinct, non-empty ids.
std::vector<CustomTheme> custom_themes_from_json(const Json& j);

// app_config_dir()/themes.json, beside config.json.
std::filesystem::path themes_path();

// The stored text as a list, or nothing when it is not UTF-8 JSON holding a valid list.
std::optional<std::vector<CustomTheme>> parse_stored_themes(std::string_view text);

// Reads themes.json; a missing or unusable file gives an empty list. Never fails, writes nothing.
std::vector<CustomTheme> load_custom_themes();

// Replaces themes.json atomically, creating the folder first. Throws CommandError
// "Failed to create config dir: ..." or "Failed to write themes: ...". A file already there
// that does not read as a theme list is first kept as themes.json.bak, with one line on
// stderr, so one damaged file never silently costs the user their themes.
void save_custom_themes(const std::vector<CustomTheme>& themes);

}  // namespace quiren
