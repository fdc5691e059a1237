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

// Reads the configuration file; a missing or unusable file gives the defaults. Never fails,
// writes nothing and reports nothing.
QuirenConfig load_config();

// Writes the record, creating the folder first. Throws CommandError with
// "Failed to create config dir: ...", "Failed to serialize config: ..." or
// "Failed to write config: ...". The write is atomic. A file already there that does not read
// as a configuration is first kept beside it as config.json.bak, with one line on stderr, so
// a damaged file is never silently thrown away.
void save_config(const QuirenConfig& config);

}  // namespace quiren
