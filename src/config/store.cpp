#include "config/store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/folders.h"
#include "util/decode.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace quiren {

std::filesystem::path config_path() { return folders::app_config_dir() / "config.json"; }

std::optional<QuirenConfig> parse_stored_config(std::string_view text) {
  if (!utf8::is_valid(text)) return std::nullopt;
  // nlohmann skips a leading byte-order mark; a stored file with one is not JSON to us.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  try {
    return config_from_json(j);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

std::string stored_config_text(const QuirenConfig& config) { return json_out::stored(Json(config)); }

QuirenConfig load_config() {
  try {
    if (auto c = parse_stored_config(fs::read_file(config_path()))) return *c;
  } catch (const fs::IoError&) {
  }
  return default_config();
}

namespace {

// mkdir -p that reports the operating system's own error, so a plain file where a folder
// should be reads "File exists (os error 17)".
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

// Keeps a file that exists but does not read as a configuration before it is replaced.
void keep_damaged_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;  // nothing there: nothing to lose
  try {
    if (parse_stored_config(fs::read_file(path))) return;
  } catch (const fs::IoError&) {
  }
  auto backup = path;
  backup += ".bak";
  if (::rename(path.c_str(), backup.c_str()) != 0) fs::throw_errno(errno);
  std::fprintf(stderr, "Kept the unreadable configuration file as %s\n", backup.c_str());
}

}  // namespace

void save_config(const QuirenConfig& config) {
  auto path = config_path();
  try {
    create_folders(path.parent_path());
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to create config dir: ") + e.what());
  }
  std::string text;
  try {
    text = stored_config_text(config);
  } catch (const std::exception& e) {
    throw CommandError(std::string("Failed to serialize config: ") + e.what());
  }
  try {
    keep_damaged_file(path);
    fs::write_file_atomic(path, text);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to write config: ") + e.what());
  }
}

}  // namespace quiren
