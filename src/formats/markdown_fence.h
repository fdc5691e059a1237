#pragma once
#include <cstddef>
#include <string_view>

namespace quiren::markdown {

// A code fence opening or closing: up to three spaces, then three or more ` or ~ (a backtick
// fence's info string may not hold a backtick). `mark` is 0 for a line that is no fence.
struct Fence {
  char mark = 0;
  std::size_t length = 0;
};

Fence fence_of(std::string_view line);

}  // namespace quiren::markdown
