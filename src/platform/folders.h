#pragma once
#include <filesystem>

namespace quiren::folders {

// $XDG_CONFIG_HOME, else ~/.config, else "." when there is no home.
std::filesystem::path user_config_dir();
// The folder of our stored files: user_config_dir()/quiren2.
std::filesystem::path app_config_dir();
// The XDG documents folder, else ~/Documents, else ".".
std::filesystem::path documents_dir();
// $HOME, or empty.
std::filesystem::path home_dir();

}  // namespace quiren::folders
