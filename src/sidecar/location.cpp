#include "sidecar/location.h"

#include <string>

namespace quiren {

std::optional<SidecarLocation> sidecar_location(std::string_view path) {
  // Find the last real component, with its start, ignoring empty and "." components.
  std::size_t name_start = std::string_view::npos;
  std::string_view name;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    // A leading "." of a relative path is a component of its own (the current folder).
    bool current_dir_prefix = part == "." && pos == 0;
    if (!part.empty() && (part != "." || current_dir_prefix)) {
      name_start = pos;
      name = part;
    }
    pos = end + 1;
  }
  if (name_start == std::string_view::npos || name == "." || name == "..") return std::nullopt;
  std::string_view parent = path.substr(0, name_start);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  SidecarLocation loc;
  loc.dir = std::filesystem::path(std::string(parent)) / ".quiren";
  // A name that is not UTF-8 keeps its own bytes in the sidecar's name too: it is already a
  // valid name in that file system, and the bytes map one to one, so two documents never
  // share a sidecar and a UTF-8 name keeps exactly the sidecar it always had.
  loc.file = loc.dir / (std::string(name) + ".quiren.json");
  return loc;
}

}  // namespace quiren
