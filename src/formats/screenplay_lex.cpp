/*
 * Prepares raw screenplay text for reading by paragraph: cuts out comments, splits the rest into
 * lines and tells blank lines from empty ones kept on purpose. The lines are views into the text
 * passed in, which must outlive them.
 */
#include "formats/screenplay_lex.h"

#include "util/text.h"

namespace quiren {

std::string remove_boneyard(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find("/*", pos);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    pos = close + 2;
  }
  out.append(text.substr(pos));
  return out;
}

std::vector<std::string_view> screenplay_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A final "\n" adds no line: "a\n" gives one line, "a\n\n" two.
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

bool is_kept_empty_line(std::string_view line) {
  return line == "  ";
}

bool is_blank_line(std::string_view line) {
  return !is_kept_empty_line(line) && text::trim(line).empty();
}

}  // namespace quiren
