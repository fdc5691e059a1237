#include "config/themes_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "platform/folders.h"
#include "util/decode.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace quiren {

void to_json(Json& j, const CustomTheme& theme) {
  Json colors = Json::object();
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
  if (auto it = j.find("builtin"); it != j.end()) decode::boolean(*it);
  const Json& colors = decode::field(j, "colors");
  if (!colors.is_object()) decode::invalid_type(colors, "a map");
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
    themes.push_back(std::move(theme));
  }
  return themes;
}

std::filesystem::path themes_path() { return folders::app_config_dir() / "themes.json"; }

std::optional<std::vector<CustomTheme>> parse_stored_themes(std::string_view text) {
  if (!utf8::is_valid(text)) return std::nullopt;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  try {
    return custom_themes_from_json(j);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

std::vector<CustomTheme> load_custom_themes() {
  try {
    if (auto themes = parse_stored_themes(fs::read_file(themes_path()))) return *themes;
  } catch (const fs::IoError&) {
  }
  return {};
}

namespace {

// mkdir -p with the operating system's own wording ("File exists (os error 17)" when a plain
// file stands where the folder should be), as for the configuration.
void create_folders(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0755) == 0) continue;
    int err = errno;
    if (err != EEXIST) fs::throw_errno(err);
    struct stat st {};
    if (::stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fs::throw_errno(EEXIST);
  }
}

void keep_damaged_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;  // nothing there: nothing to lose
  try {
    if (parse_stored_themes(fs::read_file(path))) return;
  } catch (const fs::IoError&) {
  }
  auto backup = path;
  backup += ".bak";
  if (::rename(path.c_str(), backup.c_str()) != 0) fs::throw_errno(errno);
  std::fprintf(stderr, "Kept the unreadable themes file as %s\n", backup.c_str());
}

}  // namespace

void save_custom_themes(const std::vector<CustomTheme>& themes) {
  auto path = themes_path();
  try {
    create_folders(path.parent_path());
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to create config dir: ") + e.what());
  }
  try {
    keep_damaged_file(path);
    fs::write_file_atomic(path, json_out::stored(Json(themes)));
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to write themes: ") + e.what());
  }
}

}  // namespace quiren
