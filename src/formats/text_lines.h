#pragma once
#include <string_view>
#include <vector>

namespace quiren {

// One line of a text: its content without the line end, and where the next line starts.
struct TextLine {
  std::string_view content;
  std::size_t next = 0;
};

// Splits text into lines the way the line count sees them: "\n" ends a line and a "\r" right
// before it belongs to the line end; a lone "\r" stays in the line; a final piece without "\n"
// is a line only when it is not empty.
std::vector<TextLine> split_lines(std::string_view text);

}  // namespace quiren
