#pragma once
#include <climits>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/screenplay.h"
#include "util/utf8.h"

namespace quiren {

// The typeset page: US Letter, Courier 12 pt (ten characters an inch, six lines an inch), 55
// lines of script between the margins.
inline constexpr int kScreenplayLinesPerPage = 55;

// Characters a line holds for each kind, from the usual margins of a screenplay.
int screenplay_width(ScreenplayKind kind);

// Wraps text at word boundaries to `width` characters as a typeset script is (the spaces between
// two words set as one, as the typeset samples do; a line's own indentation kept) and calls
// on_line(begin, end) with the byte range of each printed line; each "\n" starts a new line,
// an empty line still takes one, and a word longer than the line is cut. Returns the count,
// stopping after `max_lines`: a page only ever asks about the next page's worth of a long text.
template <class OnLine>
int walk_wrapped_lines(std::string_view text, int width, OnLine&& on_line, int max_lines = INT_MAX) {
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  int lines = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::size_t stop = nl == std::string_view::npos ? text.size() : nl;
    std::size_t line_begin = start, line_end = start, pos = start;
    int cur = 0;
    while (pos < stop) {
      int gap = 0;  // the spaces before the word
      while (pos < stop && space(text[pos])) {
        ++pos;
        ++gap;
      }
      if (pos >= stop) break;
      std::size_t word = pos;
      int n = 0;
      while (pos < stop && !space(text[pos])) {
        utf8::next_code_point(text, pos);
        ++n;
      }
      if (cur > 0 && cur + 1 + n <= width) {
        cur += 1 + n;
        line_end = pos;
        continue;
      }
      if (cur > 0) {
        on_line(line_begin, line_end);
        if (++lines >= max_lines) return lines;
      } else {
        n += gap;  // indentation typed at the start of a line shows
        word = start;
      }
      line_begin = word;
      for (std::size_t cut = word; n > width; n -= width) {
        for (int c = 0; c < width; ++c) utf8::next_code_point(text, cut);
        on_line(line_begin, cut);
        if (++lines >= max_lines) return lines;
        line_begin = cut;
      }
      cur = n;
      line_end = pos;
    }
    on_line(line_begin, line_end);
    if (++lines >= max_lines) return lines;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// How many printed lines text takes when wrapped at word boundaries to `width` characters;
// each "\n" starts a new line and an empty line still takes one.
int wrapped_line_count(std::string_view text, int width);

// Sets each element's page and returns the page count. Dialogue that does not fit is split
// with (MORE) at the foot and the cue with (CONT'D) at the head of the next page (an element
// broken inside gets its `parts`, page by page); a scene heading never ends a page; a forced
// page break starts a new one.
int paginate_screenplay(std::vector<ScreenplayElement>& elements);

}  // namespace quiren
