#include "formats/screenplay_pages.h"

#include <algorithm>

#include "formats/screenplay_inline.h"
#include "util/utf8.h"

namespace quiren {

namespace {

using Kind = ScreenplayKind;
constexpr int kPage = kScreenplayLinesPerPage;

struct Cursor {
  int page = 1;
  int line = 0;  // lines used on the page

  int blank() const { return line > 0 ? 1 : 0; }
  void next_page() {
    ++page;
    line = 0;
  }
  // Puts `lines` that may not be split on the page (a block longer than a page runs on).
  int place_whole(int lines) {
    if (line > 0 && line + 1 + lines > kPage) next_page();
    line += blank() + lines;
    int start = page;
    while (line > kPage) {
      ++page;
      line -= kPage;
    }
    return start;
  }
  // Puts a paragraph that may break between lines, leaving at least two on each side.
  int place_split(int lines) {
    int free = kPage - line - blank();
    if (lines <= free) return place_whole(lines);
    if (free >= 2 && lines - free >= 2) {
      int start = page;
      next_page();
      lines -= free;
      while (lines > kPage) {
        ++page;
        lines -= kPage;
      }
      line = lines;
      return start;
    }
    next_page();
    return place_whole(lines);
  }
};

bool in_dialogue(Kind k) {
  return k == Kind::Dialogue || k == Kind::Parenthetical;
}

int text_height(const ScreenplayElement& e) {
  switch (e.kind) {
    case Kind::Section:
    case Kind::Synopsis:
    case Kind::Note:
    case Kind::PageBreak:
    case Kind::DualDialogue:
      return 0;
    case Kind::Character:
      return 1;
    default:
      return wrapped_line_count(printed_text(e.runs), screenplay_width(e.kind));
  }
}

int block_height(const std::vector<ScreenplayElement>& block) {
  int h = 0;
  for (const auto& e : block) h += text_height(e);
  return h;
}

// A cue and its dialogue. What does not fit goes on with (MORE) under the last line that does
// and the cue again, with (CONT'D), at the top of the next page.
void place_dialogue(Cursor& cur, ScreenplayElement* const* items, std::size_t count) {
  std::vector<int> heights(count);
  int remaining = 0;
  for (std::size_t k = 1; k < count; ++k) remaining += heights[k] = text_height(*items[k]);
  items[0]->page = cur.page;
  std::size_t k = 1;
  int used = 0;  // lines of item k already placed
  bool started = false;
  for (;;) {
    if (cur.line + cur.blank() + 1 + remaining <= kPage) {
      if (!started) items[0]->page = cur.page;
      for (std::size_t j = k; j < count; ++j)
        if (j != k || used == 0) items[j]->page = cur.page;
      cur.line += cur.blank() + 1 + remaining;
      return;
    }
    int free = kPage - cur.line - cur.blank() - 2;  // less the cue and (MORE)
    if (free < 2 && cur.line > 0) {
      cur.next_page();
      continue;
    }
    free = std::max(free, 1);
    if (!started) items[0]->page = cur.page;
    started = true;
    while (free > 0 && k < count) {
      if (used == 0) items[k]->page = cur.page;
      int take = std::min(free, heights[k] - used);
      used += take;
      free -= take;
      remaining -= take;
      if (used == heights[k]) {
        ++k;
        used = 0;
      }
    }
    cur.next_page();
  }
}

// What a scene heading needs below it on its page: the first two lines of what follows.
int lines_after(const std::vector<ScreenplayElement>& elements, std::size_t i) {
  for (std::size_t j = i + 1; j < elements.size(); ++j) {
    const auto& e = elements[j];
    if (e.kind == Kind::PageBreak) return 0;
    if (e.kind == Kind::DualDialogue) return 1 + 2;
    int h = text_height(e);
    if (h == 0) continue;
    if (e.kind == Kind::Character)
      return 1 + 1 + (j + 1 < elements.size() ? std::min(1, text_height(elements[j + 1])) : 0);
    return 1 + std::min(h, 2);
  }
  return 0;
}

}  // namespace

int screenplay_width(ScreenplayKind kind) {
  switch (kind) {
    case Kind::Dialogue:
      return 35;
    case Kind::Parenthetical:
      return 28;
    case Kind::Character:
      return 38;
    default:
      return 61;
  }
}

int wrapped_line_count(std::string_view text, int width) {
  int lines = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    int count = 1;
    int cur = 0;
    std::size_t pos = 0;
    while (pos < line.size()) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
      if (pos >= line.size()) break;
      int n = 0;
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') {
        utf8::next_code_point(line, pos);
        ++n;
      }
      if (cur > 0 && cur + 1 + n <= width) {
        cur += 1 + n;
        continue;
      }
      if (cur > 0) ++count;
      while (n > width) {
        ++count;
        n -= width;
      }
      cur = n;
    }
    lines += count;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

int paginate_screenplay(std::vector<ScreenplayElement>& elements) {
  Cursor cur;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    ScreenplayElement& e = elements[i];
    switch (e.kind) {
      case Kind::PageBreak:
        e.page = cur.page;
        if (cur.line > 0) cur.next_page();
        break;
      case Kind::DualDialogue: {
        int h = 1 + std::max(block_height(e.left) - 1, block_height(e.right) - 1);
        e.page = cur.place_whole(h);
        for (auto& side : {&e.left, &e.right})
          for (auto& s : *side) s.page = e.page;
        break;
      }
      case Kind::Character: {
        std::vector<ScreenplayElement*> block{&e};
        std::size_t j = i + 1;
        for (; j < elements.size() && in_dialogue(elements[j].kind); ++j) block.push_back(&elements[j]);
        place_dialogue(cur, block.data(), block.size());
        i = j - 1;
        break;
      }
      case Kind::SceneHeading: {
        int h = text_height(e);
        if (cur.line > 0 && cur.line + 1 + h + lines_after(elements, i) > kPage) cur.next_page();
        e.page = cur.place_whole(h);
        break;
      }
      case Kind::Transition:
        e.page = cur.place_whole(text_height(e));
        break;
      default: {
        int h = text_height(e);
        if (h == 0 ||
            (e.kind != Kind::Action && e.kind != Kind::Centered && e.kind != Kind::Lyric && !in_dialogue(e.kind))) {
          // Sections, synopses and notes are not printed: they sit where the script stands.
          e.page = cur.page;
          if (h > 0) e.page = cur.place_whole(h);
          break;
        }
        e.page = cur.place_split(h);
        break;
      }
    }
  }
  return cur.line == 0 && cur.page > 1 ? cur.page - 1 : cur.page;
}

}  // namespace quiren
