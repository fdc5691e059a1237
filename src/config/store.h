#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "config/config.h"

namespace quiren {

// app_config_dir()/config.json, worked out afresh on every call.
std::filesystem::path config_path();

// The stored text as a record, or nothing when it is not UTF-8, not JSON or not a complete
// record (a byte-order mark before the JSON counts as not JSON).
std::optional<QuirenConfig> parse_stored_config(std::string_view text);

// The stored-file text of a record: pretty, members in order, no final line break.
std::string stored_config_text(const QuirenConfig& config);

// The settings together with what start-up found in config.json.
struct StoredConfig {
  QuirenConfig config = default_config();
  // config.json was there but could not be used: the first save keeps it aside.
  bool damaged_on_disk = false;
};

// Reads the configuration file; a missing or unusable file gives the defaults. Never fails,
// writes nothing and reports nothing.
StoredConfig load_stored_config();
inline QuirenConfig load_config() {
  return load_stored_config().config;
}

// Writes `stored.config`, creating the folder first. Throws CommandError with
// "Failed to create config dir: ...", "Failed to serialize config: ..." or
// "Failed to write config: ...". The write is atomic. When the load found a file that does not
// read as a configuration, that file is first kept beside it as config.json.bak, once, with one
// line on stderr, so a damaged file is never silently thrown away. The file is judged at load
// only: a save never reads it again.
void save_config(StoredConfig& stored);

// A save with nothing to keep aside, for callers that did not load first.
inline void save_config(const QuirenConfig& config) {
  StoredConfig stored{config, false};
  save_config(stored);
}

}  // namespace quiren
