/*
 * Converts the configuration record to JSON and back. On the way out, assigning a member in the
 * to_json for QuirenConfig calls the overload for that member's type, so the nesting follows the
 * structs. On the way in, config_from_json walks the same shape through one decoder per struct,
 * and the first bad value throws, so a half-filled record never reaches the caller. Member names
 * are spelled out on both sides: a rename in one alone breaks the round trip.
 */
#include "config/config.h"

#include <cmath>

#include "util/decode.h"

namespace quiren {

// Directories and load_remote_images aren't set here, so they keep their initializers: no
// directories, images off.
QuirenConfig default_config() {
  QuirenConfig c;
  c.defaults.enabled_formats = {"plaintext", "markdown", "csv", "json", "yaml", "fountain", "ini", "code"};
  // Filled by position: a member added or moved in the struct shifts these values, and neighbours
  // of one type could swap without a compile error.
  c.appearance = AppearanceConfig{"parchment", "serif", 18, true, 0.8f, "theme", {}};
  // 240 is the left width and 260 the right; 36, 10 and 180 are the bar height, sheet radius and
  // footer height.
  c.layout = LayoutConfig{240, 260, IslandPosition::Bottom, true, true, 36, 10, 180};
  c.onboarded = false;
  return c;
}

void to_json(Json& j, IslandPosition p) {
  j = p == IslandPosition::Top ? "Top" : "Bottom";
}

void to_json(Json& j, const DirectoryConfig& d) {
  j = Json::object();
  j["path"] = d.path;
  // No list becomes null and an empty list becomes [], so the two stay distinct when read back.
  j["enabled_formats"] = d.enabled_formats ? Json(*d.enabled_formats) : Json(nullptr);
}

void to_json(Json& j, const FormatDefaults& d) {
  // The outer braces are needed: with a single pair of braces the name and the list would become a
  // two-element array, not an object.
  j = Json{{"enabled_formats", d.enabled_formats}};
}

void to_json(Json& j, const AppearanceConfig& a) {
  j = Json::object();
  j["theme"] = a.theme;
  j["font"] = a.font;
  j["font_size"] = a.font_size;
  j["vibrancy"] = a.vibrancy;
  // Written in the shortest form that reads back as the same 32-bit value: 0.8, not 0.800000011920929.
  j["board_opacity"] = json_out::float32(a.board_opacity);
  j["board_follows"] = a.board_follows;
  j["quick_selector_themes"] = a.quick_selector_themes;
}

void to_json(Json& j, const LayoutConfig& l) {
  j = Json::object();
  j["left_sidebar_width"] = l.left_sidebar_width;
  j["right_sidebar_width"] = l.right_sidebar_width;
  j["island_position"] = l.island_position;
  j["left_sidebar_visible"] = l.left_sidebar_visible;
  j["right_sidebar_visible"] = l.right_sidebar_visible;
  j["bottom_bar_height"] = l.bottom_bar_height;
  j["sheet_radius"] = l.sheet_radius;
  j["sidebar_footer_height"] = l.sidebar_footer_height;
}

void to_json(Json& j, const QuirenConfig& c) {
  j = Json::object();
  j["directories"] = c.directories;
  j["defaults"] = c.defaults;
  j["appearance"] = c.appearance;
  j["layout"] = c.layout;
  j["onboarded"] = c.onboarded;
  j["load_remote_images"] = c.load_remote_images;
}

namespace {

// A member that may be left out: absent gives nothing, present must convert.
const Json* optional_field(const Json& object, const char* name) {
  auto it = object.find(name);
  // The pointer leads into the caller's object and is valid only while that lives. A member
  // holding null counts as present, so it goes on to the caller's decoder instead of taking the
  // default.
  return it == object.end() ? nullptr : &*it;
}

// Only finiteness is checked here, so 1.5 passes, while 1e39, above the 32-bit maximum of about
// 3.4e38, is refused.
float opacity(const Json& v) {
  float f = decode::f32(v);
  // A number beyond the 32-bit range would become infinity, which JSON cannot hold: the
  // next save would write null and the file would no longer read at all.
  if (!std::isfinite(f)) decode::invalid_value(v, "f32");
  return f;
}

IslandPosition island_position(const Json& v) {
  // The type is tested first because get_ref on a non-string throws the JSON library's own
  // exception, not a DecodeError.
  if (!v.is_string()) decode::invalid_type(v, "enum IslandPosition");
  const auto& s = v.get_ref<const std::string&>();
  // Matching is exact, with the spellings to_json writes; "top" is an unknown variant.
  if (s == "Top") return IslandPosition::Top;
  if (s == "Bottom") return IslandPosition::Bottom;
  throw DecodeError("unknown variant `" + s + "`, expected `Top` or `Bottom`");
}

DirectoryConfig directory_from_json(const Json& j) {
  decode::require_object(j, "struct DirectoryConfig");
  DirectoryConfig d;
  d.path = decode::string(decode::field(j, "path"));
  // Null is let through here as "no list", since that is how to_json writes a folder that follows
  // the global formats.
  if (const Json* f = optional_field(j, "enabled_formats"); f && !f->is_null())
    d.enabled_formats = decode::string_list(*f);
  return d;
}

FormatDefaults defaults_from_json(const Json& j) {
  decode::require_object(j, "struct FormatDefaults");
  return FormatDefaults{decode::string_list(decode::field(j, "enabled_formats"))};
}

AppearanceConfig appearance_from_json(const Json& j) {
  decode::require_object(j, "struct AppearanceConfig");
  AppearanceConfig a;
  a.theme = decode::string(decode::field(j, "theme"));
  a.font = decode::string(decode::field(j, "font"));
  a.font_size = decode::u16(decode::field(j, "font_size"));
  a.vibrancy = decode::boolean(decode::field(j, "vibrancy"));
  const Json* f = optional_field(j, "board_opacity");
  // Absent gives the same 0.8 as default_config; the two must be changed together.
  a.board_opacity = f ? opacity(*f) : 0.8f;
  f = optional_field(j, "board_follows");
  a.board_follows = f ? decode::string(*f) : "theme";
  f = optional_field(j, "quick_selector_themes");
  if (f) a.quick_selector_themes = decode::string_list(*f);
  return a;
}

LayoutConfig layout_from_json(const Json& j) {
  decode::require_object(j, "struct LayoutConfig");
  LayoutConfig l;
  l.left_sidebar_width = decode::u16(decode::field(j, "left_sidebar_width"));
  l.right_sidebar_width = decode::u16(decode::field(j, "right_sidebar_width"));
  l.island_position = island_position(decode::field(j, "island_position"));
  l.left_sidebar_visible = decode::boolean(decode::field(j, "left_sidebar_visible"));
  l.right_sidebar_visible = decode::boolean(decode::field(j, "right_sidebar_visible"));
  const Json* f = optional_field(j, "bottom_bar_height");
  // This fallback and the two below repeat numbers in default_config and the struct's
  // initializers. Changing one place alone would give an older file a different layout from a
  // first launch.
  l.bottom_bar_height = f ? decode::u16(*f) : 36;
  f = optional_field(j, "sheet_radius");
  l.sheet_radius = f ? decode::u16(*f) : 10;
  f = optional_field(j, "sidebar_footer_height");
  l.sidebar_footer_height = f ? decode::u16(*f) : 180;
  return l;
}

}  // namespace

QuirenConfig config_from_json(const Json& j) {
  // Members are decoded in a fixed order, so a record lacking both "defaults" and "layout" reports
  // "defaults".
  decode::require_object(j, "struct QuirenConfig");
  QuirenConfig c;
  const Json& dirs = decode::field(j, "directories");
  if (!dirs.is_array()) decode::invalid_type(dirs, "a sequence");
  // One bad entry rejects the whole configuration, not just that folder. Repeated paths are kept
  // as they come.
  for (const auto& d : dirs) c.directories.push_back(directory_from_json(d));
  c.defaults = defaults_from_json(decode::field(j, "defaults"));
  c.appearance = appearance_from_json(decode::field(j, "appearance"));
  c.layout = layout_from_json(decode::field(j, "layout"));
  c.onboarded = decode::boolean(decode::field(j, "onboarded"));
  // Files written before the setting existed read as "off".
  if (const Json* f = optional_field(j, "load_remote_images")) c.load_remote_images = decode::boolean(*f);
  return c;
}

}  // namespace quiren
