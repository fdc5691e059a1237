/*
 * Chooses which format ids a folder shows by matching its path against the configured workspace
 * entries. Paths are compared as split text, without asking the file system, so links and ".." are
 * not resolved.
 */
#include "documents/tree.h"

namespace quiren {

namespace {

struct Components {
  bool rooted = false;
  std::vector<std::string_view> parts;
};

// The parts are views into `p`, which must outlive them. "/a/./b/" gives a rooted path with parts
// a and b, the same as "\a\b"; "a/b" is not rooted and so differs.
Components components(std::string_view p) {
  Components c;
  c.rooted = !p.empty() && (p.front() == '/' || p.front() == '\\');
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = p.size();
    std::string_view part = p.substr(start, end - start);
    // "." inside a path names nothing new; only a leading one is kept.
    if (!part.empty() && !(part == "." && !c.parts.empty())) c.parts.push_back(part);
    start = end + 1;
  }
  return c;
}

}  // namespace

bool same_folder_path(std::string_view a, std::string_view b) {
  Components ca = components(a), cb = components(b);
  return ca.rooted == cb.rooted && ca.parts == cb.parts;
}

std::vector<std::string> format_filter(const QuirenConfig& config, std::string_view folder) {
  for (const auto& d : config.directories) {
    if (!same_folder_path(d.path, folder)) continue;
    if (d.enabled_formats) return *d.enabled_formats;
    break;
  }
  return config.defaults.enabled_formats;
}

}  // namespace quiren
