#include "formats/markdown_table_cap.h"

#include <vector>

#include "formats/markdown_fence.h"

namespace quiren::markdown {

namespace {

struct Line {
  std::size_t begin, end;  // [begin, end) without the line break
};

// Unescaped pipes: a backslash escapes the next character, itself included.
std::size_t count_pipes(std::string_view line) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\')
      ++i;
    else if (line[i] == '|')
      ++n;
  }
  return n;
}

}  // namespace

std::optional<std::string> cap_table_columns(std::string_view text) {
  // Pipes on a line bound its cells; a line under the cap anywhere needs nothing.
  std::vector<Line> wide;
  Fence open{};
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(at, end - at);
    Fence f = fence_of(line);
    if (open.mark) {
      // Only a fence of the same mark, as long or longer, with nothing after it, closes.
      if (f.mark == open.mark && f.length >= open.length &&
          line.find_first_not_of(std::string(" \t\r") + open.mark) == std::string_view::npos)
        open = {};
    } else if (f.mark) {
      open = f;
    } else if (count_pipes(line) > kMaxTableColumns + 1) {
      wide.push_back({at, end});
    }
    at = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  if (wide.empty()) return std::nullopt;

  std::string out;
  out.reserve(text.size() + text.size() / 2);
  std::size_t copied = 0;
  for (const Line& l : wide) {
    out.append(text.substr(copied, l.begin - copied));
    for (std::size_t i = l.begin; i < l.end; ++i) {
      if (text[i] == '\\' && i + 1 < l.end) {
        out.push_back(text[i]);
        out.push_back(text[++i]);
        continue;
      }
      if (text[i] == '|') out.push_back('\\');
      out.push_back(text[i]);
    }
    copied = l.end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace quiren::markdown
