/*
 * Turns window records into JSON text and back, and loads and saves that text at a path the caller
 * gives. Loading checks each record by itself, so a bad one costs only its own window. The ten
 * keys written by `format_window_states` must match those in `read_record`, which refuses a record
 * lacking any of them.
 */
#include "shell/common/window_state.h"

#include <limits>

#include "platform/folders.h"
#include "util/fs.h"
#include "util/identity.h"
#include "util/json_out.h"
#include "util/stored_file.h"

namespace quiren {

std::filesystem::path window_state_path() {
  return folders::user_config_dir() / identity::kIdentifier / ".window-state.json";
}

namespace {

// Leaves `out` as it was on failure. A number stored as 800.0 is a float and is refused.
template <typename T>
bool read_int(const Json& record, const char* key, T& out) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return false;
  // Parsed non-negative integers are held as unsigned, so they are compared as such: a width of
  // 4294967296 is refused instead of being cut to 0. Negative ones take the signed path below,
  // where a width of -1 falls under the minimum of 0.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
    return true;
  }
  auto v = it->get<std::int64_t>();
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return false;
  out = static_cast<T>(v);
  return true;
}

bool read_bool(const Json& record, const char* key, bool& out) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

std::optional<WindowState> read_record(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  WindowState s;
  // Stops at the first field that fails, leaving `s` partly filled, so it is returned only when
  // all were read.
  bool ok = read_int(record, "width", s.width) && read_int(record, "height", s.height) && read_int(record, "x", s.x) &&
            read_int(record, "y", s.y) && read_int(record, "prev_x", s.prev_x) &&
            read_int(record, "prev_y", s.prev_y) && read_bool(record, "maximized", s.maximized) &&
            read_bool(record, "visible", s.visible) && read_bool(record, "decorated", s.decorated) &&
            read_bool(record, "fullscreen", s.fullscreen);
  if (!ok) return std::nullopt;
  return s;
}

}  // namespace

WindowStates parse_window_states(const std::string& text) {
  WindowStates out;
  std::optional<Json> doc = stored_file::parse(text);
  if (!doc || !doc->is_object()) return out;
  for (const auto& [label, record] : doc->items())
    if (auto s = read_record(record)) out[label] = *s;
  return out;
}

std::string format_window_states(const WindowStates& states) {
  Json doc = Json::object();
  for (const auto& [label, s] : states) {
    doc[label] = Json{{"width", s.width},
                      {"height", s.height},
                      {"x", s.x},
                      {"y", s.y},
                      {"prev_x", s.prev_x},
                      {"prev_y", s.prev_y},
                      {"maximized", s.maximized},
                      {"visible", s.visible},
                      {"decorated", s.decorated},
                      {"fullscreen", s.fullscreen}};
  }
  return json_out::stored(doc);
}

WindowStates load_window_states(const std::filesystem::path& path) {
  bool unreadable = false;
  std::optional<std::string> text = stored_file::read(path, unreadable);
  // No text gives the same empty map as text that does not parse.
  return text ? parse_window_states(*text) : WindowStates{};
}

void save_window_states(const std::filesystem::path& path, const WindowStates& states) {
  stored_file::save(path, format_window_states(states));
}

}  // namespace quiren
