#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json_out.h"

namespace quiren {

// Where the floating island sits: top or bottom of the content area.
enum class IslandPosition { Top, Bottom };

// Per-directory configuration. `enabled_formats` empty (nothing) means the global list
// applies; a list, even an empty one, replaces it for this folder.
struct DirectoryConfig {
  std::string path;
  std::optional<std::vector<std::string>> enabled_formats;

  bool operator==(const DirectoryConfig&) const = default;
};

// Global format filter defaults.
struct FormatDefaults {
  std::vector<std::string> enabled_formats;

  bool operator==(const FormatDefaults&) const = default;
};

// Visual appearance settings.
struct AppearanceConfig {
  std::string theme;
  std::string font;
  std::uint16_t font_size = 0;
  bool vibrancy = false;
  float board_opacity = 0.8f;
  std::string board_follows;
  std::vector<std::string> quick_selector_themes;

  bool operator==(const AppearanceConfig&) const = default;
};

// Persisted layout state.
struct LayoutConfig {
  std::uint16_t left_sidebar_width = 0;
  std::uint16_t right_sidebar_width = 0;
  IslandPosition island_position = IslandPosition::Bottom;
  bool left_sidebar_visible = false;
  bool right_sidebar_visible = false;
  std::uint16_t bottom_bar_height = 36;
  std::uint16_t sheet_radius = 10;
  std::uint16_t sidebar_footer_height = 180;

  bool operator==(const LayoutConfig&) const = default;
};

// Top-level application configuration: the whole record the page reads and replaces.
// The back end checks types only; ranges are the page's business.
struct QuirenConfig {
  std::vector<DirectoryConfig> directories;
  FormatDefaults defaults;
  AppearanceConfig appearance;
  LayoutConfig layout;
  bool onboarded = false;
  // Whether documents may fetch images from the web as they open (off: each remote image waits
  // for a click, so opening a document tells no server about it).
  bool load_remote_images = false;

  bool operator==(const QuirenConfig&) const = default;
};

// Every member at its default: what a first launch (or an unusable file) starts from.
QuirenConfig default_config();

// JSON forms: members in declaration order, optional members written as null.
void to_json(Json& j, IslandPosition p);
void to_json(Json& j, const DirectoryConfig& d);
void to_json(Json& j, const FormatDefaults& d);
void to_json(Json& j, const AppearanceConfig& a);
void to_json(Json& j, const LayoutConfig& l);
void to_json(Json& j, const QuirenConfig& c);

// Reading: unknown members are dropped, the seven optional members take their defaults, and
// anything else that is missing or mistyped throws DecodeError with the conversion detail
// ("missing field `layout`", "invalid value: integer `70000`, expected u16", ...).
QuirenConfig config_from_json(const Json& j);

}  // namespace quiren
