/*
 * Keeps the user's themes as a JSON list, with one strict decoder serving both the page's requests
 * and the stored file. A single bad theme or repeated id therefore rejects the whole list. Loading
 * turns that into an empty list, while saving tests the old file again to decide whether it must
 * be kept aside.
 */
#include "config/themes_store.h"

#include <set>

#include "platform/folders.h"
#include "util/decode.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/stored_file.h"
#include "util/utf8.h"

namespace quiren {

void to_json(Json& j, const CustomTheme& theme) {
  Json colors = Json::object();
  // A token held twice in the vector ends up as one member with the later value.
  for (const auto& [token, value] : theme.colors) colors[token] = value;
  j = Json{{"id", theme.id}, {"name", theme.name}, {"mode", theme.mode}, {"builtin", false}, {"colors", colors}};
}

namespace {

std::string non_empty_string(const Json& v) {
  std::string s = decode::string(v);
  if (s.empty()) decode::invalid_value(v, "a non-empty string");
  return s;
}

}  // namespace

CustomTheme custom_theme_from_json(const Json& j) {
  decode::require_object(j, "struct Theme");
  CustomTheme theme;
  theme.id = non_empty_string(decode::field(j, "id"));
  theme.name = non_empty_string(decode::field(j, "name"));
  theme.mode = decode::string(decode::field(j, "mode"));
  if (theme.mode != "dark" && theme.mode != "light")
    throw DecodeError("unknown variant `" + theme.mode + "`, expected `dark` or `light`");
  // The value is checked for type and then dropped: true is accepted but written back as false,
  // and a string such as "yes" throws.
  if (auto it = j.find("builtin"); it != j.end()) decode::boolean(*it);
  const Json& colors = decode::field(j, "colors");
  if (!colors.is_object()) decode::invalid_type(colors, "a map");
  // Colour values need only be strings; their syntax isn't checked.
  for (const auto& [token, value] : colors.items()) theme.colors.emplace_back(token, decode::string(value));
  return theme;
}

std::vector<CustomTheme> custom_themes_from_json(const Json& j) {
  if (!j.is_array()) decode::invalid_type(j, "a sequence");
  std::vector<CustomTheme> themes;
  std::set<std::string> ids;
  for (const auto& item : j) {
    CustomTheme theme = custom_theme_from_json(item);
    // Ids are what the configuration names a theme by: two with one id could not be told apart.
    if (!ids.insert(theme.id).second) throw DecodeError("duplicate theme id `" + theme.id + "`");
    // Moving is fine here because the set holds its own copy of the id.
    themes.push_back(std::move(theme));
  }
  return themes;
}

std::filesystem::path themes_path() {
  return folders::app_config_dir() / "themes.json";
}

std::optional<std::vector<CustomTheme>> parse_stored_themes(std::string_view text) {
  return stored_file::parse_as<DecodeError>(text, custom_themes_from_json);
}

std::vector<CustomTheme> load_custom_themes() {
  // Missing and damaged files look alike to the caller, since the damaged flag is ignored here.
  return stored_file::load<DecodeError>(themes_path(), custom_themes_from_json)
      .value.value_or(std::vector<CustomTheme>{});
}

// Judging the old file and replacing it are separate steps, so callers must not run two saves at
// once; the save command holds a lock around this call.
void save_custom_themes(const std::vector<CustomTheme>& themes) {
  auto path = themes_path();
  // Themes are read afresh on every request and kept nowhere between calls, so the file on
  // disk is judged here, just before it is replaced.
  bool damaged = stored_file::load<DecodeError>(path, custom_themes_from_json).damaged;
  try {
    stored_file::save(path, json_out::stored(Json(themes)), damaged, "themes");
  } catch (const stored_file::SaveError& e) {
    throw CommandError(e.describe("Failed to create config dir: ", "Failed to write themes: "));
  }
}

}  // namespace quiren
