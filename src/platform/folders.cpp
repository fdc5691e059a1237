#include "platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "util/identity.h"

namespace quiren::folders {

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  return {};
}

std::filesystem::path user_config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && xdg[0] == '/') return xdg;
  auto home = home_dir();
  if (!home.empty()) return home / ".config";
  return ".";
}

std::filesystem::path app_config_dir() {
  return user_config_dir() / identity::kFolderName;
}

std::filesystem::path documents_dir() {
  auto home = home_dir();
  if (home.empty()) return ".";
  // user-dirs.dirs holds lines like XDG_DOCUMENTS_DIR="$HOME/Documents". Read it each time
  // rather than through GLib, whose answer is cached for the life of the process.
  std::ifstream in(user_config_dir() / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    auto end = line.rfind('"');
    if (end <= key.size()) break;
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME", 0) == 0) value = home.string() + value.substr(5);
    if (value.empty() || value[0] != '/') break;
    // A documents folder set to the home folder itself means "not set".
    if (std::filesystem::path(value).lexically_normal() == home.lexically_normal()) break;
    return value;
  }
  return home / "Documents";
}

}  // namespace quiren::folders
