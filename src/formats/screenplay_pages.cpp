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

// Where a speech element that may take `free` more lines on this page ends its share: after the
// last sentence that ends within those lines, as a typist breaks dialogue before (MORE), or else
// at the end of the last line that fits. Returns a byte offset into `text`; 0 when nothing fits.
std::size_t split_point(std::string_view text, int width, int free) {
  std::size_t limit = 0;
  int line = 0;
  walk_wrapped_lines(
      text, width,
      [&](std::size_t, std::size_t end) {
        if (line++ < free) limit = end;
      },
      free);
  std::size_t best = 0;
  for (std::size_t p = 1; p <= limit; ++p) {
    if (p < text.size() && text[p] != ' ' && text[p] != '\t' && text[p] != '\n') continue;
    std::size_t q = p;
    while (q > 0 && (text[q - 1] == '"' || text[q - 1] == '\'' || text[q - 1] == ')')) --q;
    if (q > 0 && (text[q - 1] == '.' || text[q - 1] == '?' || text[q - 1] == '!')) best = p;
  }
  return best > 0 ? best : limit;
}

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  return pos;
}

// The runs of the printed text between `begin` and `end`. A note goes with the share its place
// falls in, [note_from, note_to), so none is lost in the space dropped at the page end.
ScreenplayRuns slice_runs(const ScreenplayRuns& runs, std::size_t begin, std::size_t end, std::size_t note_from,
                          std::size_t note_to) {
  ScreenplayRuns out;
  std::size_t pos = 0;
  for (const ScreenplayRun& r : runs) {
    if (r.note) {
      if (pos >= note_from && pos < note_to) out.push_back(r);
      continue;
    }
    std::size_t a = std::max(pos, begin), b = std::min(pos + r.text.size(), end);
    if (a < b) {
      ScreenplayRun piece = r;
      piece.text = r.text.substr(a - pos, b - a);
      out.push_back(std::move(piece));
    }
    pos += r.text.size();
  }
  return out;
}

// What is still to be placed of one element of a speech.
struct SpeechPiece {
  ScreenplayElement* element;
  std::string printed;
  int width;
  std::size_t from = 0;  // printed text before this is on earlier pages
  struct Share {
    int page;
    std::size_t begin, end;
  };
  std::vector<Share> shares;

  std::string_view rest() const { return std::string_view(printed).substr(from); }
  // Lines the rest takes, counted no further than `cap`.
  int height(int cap) const {
    return walk_wrapped_lines(
        rest(), width, [](std::size_t, std::size_t) {}, cap);
  }
  // Puts printed text up to `end` (relative to the rest) on `page`; the rest starts after the
  // space at the break.
  void place(int page, std::size_t end = std::string::npos) {
    if (shares.empty()) element->page = page;
    std::size_t stop = end == std::string::npos ? printed.size() : from + end;
    shares.push_back({page, from, stop});
    from = skip_space(printed, stop);
  }
  void finish() {
    if (shares.size() < 2) return;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      std::size_t note_from = i == 0 ? 0 : shares[i].begin;
      std::size_t note_to = i + 1 < shares.size() ? shares[i + 1].begin : std::string::npos;
      element->parts.push_back(
          {shares[i].page, slice_runs(element->runs, shares[i].begin, shares[i].end, note_from, note_to)});
    }
  }
};

// A cue and its dialogue. What does not fit goes on with (MORE) under the last line that does
// and the cue again, with (CONT'D), at the top of the next page: between the speech's elements,
// or inside a long one after its last sentence that fits. A parenthetical never closes a page,
// since it belongs to the line after it.
void place_dialogue(Cursor& cur, ScreenplayElement* const* items, std::size_t count) {
  std::vector<SpeechPiece> pieces;
  for (std::size_t k = 1; k < count; ++k)
    pieces.push_back({items[k], printed_text(items[k]->runs), screenplay_width(items[k]->kind), 0, {}});
  items[0]->page = cur.page;
  std::size_t k = 0;
  bool started = false;
  for (;;) {
    int remaining = 0;  // up to a page and a line: enough to know whether the rest fits
    for (std::size_t j = k; j < pieces.size() && remaining <= kPage; ++j) remaining += pieces[j].height(kPage + 1);
    if (cur.line + cur.blank() + 1 + remaining <= kPage) {
      if (!started) items[0]->page = cur.page;
      for (std::size_t j = k; j < pieces.size(); ++j) pieces[j].place(cur.page);
      cur.line += cur.blank() + 1 + remaining;
      break;
    }
    int free = kPage - cur.line - cur.blank() - 2;  // less the cue and (MORE)
    if (free < 2 && cur.line > 0) {
      cur.next_page();
      continue;
    }
    free = std::max(free, 1);
    // Whole pieces that fit, then the share of the next one (index, end in its rest).
    std::vector<std::pair<std::size_t, std::size_t>> fits;
    std::size_t j = k;
    for (; j < pieces.size(); ++j) {
      int h = pieces[j].height(free + 1);
      if (h <= free) {
        fits.emplace_back(j, std::string::npos);
        free -= h;
        continue;
      }
      // Only dialogue is broken, unless a piece is too long for any page.
      if (pieces[j].element->kind == Kind::Dialogue || (fits.empty() && cur.line == 0))
        if (std::size_t end = split_point(pieces[j].rest(), pieces[j].width, free); end > 0) fits.emplace_back(j, end);
      break;
    }
    while (fits.size() > 1 && fits.back().second == std::string::npos &&
           pieces[fits.back().first].element->kind == Kind::Parenthetical)
      fits.pop_back();
    if (fits.empty()) {
      cur.next_page();
      continue;
    }
    if (!started) items[0]->page = cur.page;
    started = true;
    for (auto [index, end] : fits) pieces[index].place(cur.page, end);
    k = fits.back().second == std::string::npos ? fits.back().first + 1 : fits.back().first;
    cur.next_page();
  }
  for (auto& piece : pieces) piece.finish();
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
  return walk_wrapped_lines(text, width, [](std::size_t, std::size_t) {});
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
