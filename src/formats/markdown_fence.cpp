/*
 * Classifies a single line in one left-to-right scan, keeping no state between calls.
 */
#include "formats/markdown_fence.h"

namespace quiren::markdown {

Fence fence_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return {};
  char mark = line[i];
  std::size_t start = i;
  while (i < line.size() && line[i] == mark) ++i;
  if (i - start < 3) return {};
  // Without this, a line of inline code such as ```a``` would count as a fence.
  if (mark == '`' && line.substr(i).find('`') != std::string_view::npos) return {};
  return {mark, i - start};
}

}  // namespace quiren::markdown
