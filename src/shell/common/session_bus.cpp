#include "shell/common/session_bus.h"

#include <unistd.h>

#include <string_view>
#include <system_error>

namespace quiren {

namespace {

bool executable_on(std::string_view search_path, std::string_view program) {
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string_view::npos) end = search_path.size();
    // An empty entry is the current folder, as for the shell.
    std::string dir(end == start ? std::string_view(".") : search_path.substr(start, end - start));
    std::string candidate = dir + "/" + std::string(program);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool session_bus_out_of_reach(const SessionBusPlaces& places) {
  if (places.address) return false;  // even an unusable address is GLib's to try
  std::error_code ec;
  if (!places.runtime_dir.empty() && std::filesystem::exists(places.runtime_dir / "bus", ec)) return false;
  return !executable_on(places.search_path, "dbus-launch");
}

}  // namespace quiren
