/*
 * Ties the configuration record to its file, leaving conversion to config.cpp and disk work to
 * stored_file. The damaged flag found by load_stored_config travels inside StoredConfig to
 * save_config, so a caller that loaded must save through that same record for an unreadable file
 * to be kept aside.
 */
#include "config/store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/folders.h"
#include "util/decode.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/stored_file.h"
#include "util/utf8.h"

namespace quiren {

std::filesystem::path config_path() {
  return folders::app_config_dir() / "config.json";
}

std::optional<QuirenConfig> parse_stored_config(std::string_view text) {
  return stored_file::parse_as<DecodeError>(text, config_from_json);
}

std::string stored_config_text(const QuirenConfig& config) {
  return json_out::stored(Json(config));
}

StoredConfig load_stored_config() {
  auto loaded = stored_file::load<DecodeError>(config_path(), config_from_json);
  return {loaded.value ? std::move(*loaded.value) : default_config(), loaded.damaged};
}

void save_config(StoredConfig& stored) {
  std::string text;
  try {
    // The text is complete before the disk is touched, so a failed conversion leaves the existing
    // file as it was.
    text = stored_config_text(stored.config);
  } catch (const std::exception& e) {
    throw CommandError(std::string("Failed to serialize config: ") + e.what());
  }
  try {
    stored_file::save(config_path(), text, stored.damaged_on_disk, "configuration");
  } catch (const stored_file::SaveError& e) {
    throw CommandError(e.describe("Failed to create config dir: ", "Failed to write config: "));
  }
}

}  // namespace quiren
