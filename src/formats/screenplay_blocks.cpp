/*
 * Sorts the body lines of a screenplay into typed elements. Blank lines end a paragraph, and each
 * paragraph is tried against the line forms in a fixed order where the first match wins. Headings,
 * sections, lyrics and similar forms consume only their own lines, so one paragraph can yield
 * several elements, whereas forced action, a lone note, a speech and plain action take all that is
 * left of it. Elements are appended in reading order to one list, which is also searched backwards
 * when a "^" cue joins the speech before it.
 */
#include "formats/screenplay_blocks.h"

#include <array>
#include <cctype>
#include <string>

#include "formats/screenplay_inline.h"
#include "formats/screenplay_lex.h"
#include "util/text.h"
#include "util/utf8.h"

namespace quiren {

namespace {

using Kind = ScreenplayKind;
using Lines = std::vector<std::string_view>;

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

ScreenplayElement text_element(Kind kind, std::string_view text, bool forced = false) {
  ScreenplayElement e;
  e.kind = kind;
  e.runs = inline_runs(text);
  e.forced = forced;
  return e;
}

bool is_page_break(std::string_view t) {
  return t.size() >= 3 && t.find_first_not_of('=') == std::string_view::npos;
}

// INT. / EXT. / EST. / INT./EXT. / INT/EXT / I/E, followed by a dot or a space.
bool is_scene_heading(std::string_view t) {
  // The first prefix that matches decides, so longer ones stand before "INT": tested against that,
  // "INT/EXT. CAR" would meet "/" and be refused. Ten bytes of the line are enough, as the longest
  // prefix has eight and one more is looked at.
  static constexpr std::array<std::string_view, 7> kPrefixes{"INT./EXT", "INT/EXT", "INT", "EXT", "EST", "I/E", "E/I"};
  // The prefixes are ASCII: upper-case ASCII letters only, so no multi-byte character is cut.
  std::string upper(t.substr(0, 10));
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (auto p : kPrefixes) {
    if (!starts_with(upper, p)) continue;
    std::size_t at = p.size();
    return at < upper.size() && (upper[at] == '.' || upper[at] == ' ');
  }
  return false;
}

// A forced heading is a dot then a word; "..." opening a line is an ellipsis.
bool is_forced_heading(std::string_view t) {
  return t.size() >= 2 && t[0] == '.' && t[1] != '.';
}

ScreenplayElement scene_heading(std::string_view t, bool forced) {
  // A trailing "#number#" (letters, digits, dots and dashes) is the scene number.
  std::optional<std::string> number;
  std::string_view body = t;
  if (ends_with(t, "#") && t.size() >= 3) {
    // In "INT. HOUSE #12A#", 16 characters long, the search from index 14 finds the opening mark
    // at 11, and the number is the 16 - 11 - 2 = 3 characters "12A"; the body becomes "INT.
    // HOUSE". Two marks with nothing between them stay in the text.
    auto open = t.rfind('#', t.size() - 2);
    if (open != std::string_view::npos && open + 1 < t.size() - 1) {
      std::string_view n = t.substr(open + 1, t.size() - open - 2);
      bool ok = true;
      for (char c : n) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '.' || c == '-')) ok = false;
      }
      if (ok) {
        number = std::string(n);
        body = text::trim_end(t.substr(0, open));
      }
    }
  }
  ScreenplayElement e = text_element(Kind::SceneHeading, body, forced);
  e.scene_number = number;
  return e;
}

// The name part of a cue (before any extension) has letters, and every one of them is a capital.
bool looks_like_cue(std::string_view t) {
  // The mark and the extensions are set aside first, so "MOM (on phone) ^" still counts as a cue.
  // Digits and punctuation are passed over: "R2-D2" is a cue, while "1984" has no letter and is
  // not.
  if (ends_with(t, "^")) t = text::trim_end(t.substr(0, t.size() - 1));
  std::string_view name = text::trim(t.substr(0, t.find('(')));
  bool letter = false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    char32_t c = utf8::next_code_point(name, pos);
    if (!text::is_alphabetic(c)) continue;
    if (!text::is_uppercase(c)) return false;
    letter = true;
  }
  return letter;
}

ScreenplayElement character_cue(std::string_view t, bool forced) {
  ScreenplayElement e;
  e.kind = Kind::Character;
  e.forced = forced;
  if (ends_with(t, "^")) {
    e.dual = true;
    t = text::trim_end(t.substr(0, t.size() - 1));
  }
  std::size_t paren = t.find('(');
  e.name = std::string(text::trim(t.substr(0, paren)));
  // Each pass takes one parenthesis: "MOM (V.O.) (CONT'D)" gives "V.O." and "CONT'D". An empty
  // pair adds nothing, and one that is never closed takes the rest of the line and ends the loop.
  while (paren != std::string_view::npos) {
    std::size_t close = t.find(')', paren + 1);
    std::string_view ext =
        t.substr(paren + 1, close == std::string_view::npos ? std::string_view::npos : close - paren - 1);
    if (!text::trim(ext).empty()) e.extensions.emplace_back(text::trim(ext));
    if (close == std::string_view::npos) break;
    paren = t.find('(', close + 1);
  }
  e.runs = inline_runs(e.name);
  return e;
}

// Joins the lines up to but not including `to`. Trailing blanks go in either mode, and a kept
// empty line leaves only its line break.
std::string join(const Lines& lines, std::size_t from, std::size_t to, bool keep_indent) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    std::string_view l = is_kept_empty_line(lines[i]) ? std::string_view{} : text::trim_end(lines[i]);
    out += keep_indent ? l : text::trim_start(l);
  }
  return out;
}

// The dialogue under a cue: parentheticals on lines of their own, the spoken lines between
// them merged into one element each (a kept empty line stays inside).
void read_dialogue(const Lines& p, std::size_t from, std::vector<ScreenplayElement>& block) {
  std::string spoken;
  // Tracked apart from the text, because a kept empty line adds no characters yet still makes an
  // element.
  bool have = false;
  auto flush = [&] {
    if (have) block.push_back(text_element(Kind::Dialogue, spoken));
    spoken.clear();
    have = false;
  };
  for (std::size_t i = from; i < p.size(); ++i) {
    std::string_view d = text::trim(p[i]);
    if (starts_with(d, "(") && ends_with(d, ")")) {
      flush();
      block.push_back(text_element(Kind::Parenthetical, d));
      continue;
    }
    if (have) spoken += '\n';
    spoken += is_kept_empty_line(p[i]) ? std::string_view{} : d;
    have = true;
  }
  flush();
}

// Moves the dialogue block that ends `out` (a cue and what it says) into a dual-dialogue group
// with `right`, the "^" speaker's block; without such a block `right` stays on its own.
void append_dual(std::vector<ScreenplayElement>& out, std::vector<ScreenplayElement> right) {
  // Walks back over the speech to its cue, which must stand directly before it. Action or an
  // earlier dual group at the end of `out` stops the search, so a third speaker's "^" stays alone.
  // `right` must begin with its cue, as its front is used without a check.
  std::size_t start = out.size();
  while (start > 0 && (out[start - 1].kind == Kind::Dialogue || out[start - 1].kind == Kind::Parenthetical)) --start;
  if (start == 0 || out[start - 1].kind != Kind::Character || out[start - 1].dual) {
    right.front().dual = false;  // a lone "^" pairs with nothing
    for (auto& e : right) out.push_back(std::move(e));
    return;
  }
  --start;
  ScreenplayElement group;
  group.kind = Kind::DualDialogue;
  group.left.assign(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(start)),
                    std::make_move_iterator(out.end()));
  group.left.front().dual = true;
  group.right = std::move(right);
  // The elements moved into the group are still in `out` as empty shells; they are dropped before
  // the group takes their place.
  out.resize(start);
  out.push_back(std::move(group));
}

void classify_paragraph(const Lines& p, std::vector<ScreenplayElement>& out) {
  std::size_t i = 0;
  // Every branch either moves i on or returns, which is what ends the loop; a new branch has to do
  // the same.
  while (i < p.size()) {
    std::string_view t = text::trim(p[i]);
    if (t.empty()) {
      ++i;
      continue;
    }
    if (starts_with(t, "!")) {
      // Forced action keeps its indentation: the writer set it by hand.
      std::string first = std::string(p[i].substr(0, p[i].find('!'))) + std::string(p[i].substr(p[i].find('!') + 1));
      std::string rest = i + 1 < p.size() ? "\n" + join(p, i + 1, p.size(), true) : "";
      out.push_back(text_element(Kind::Action, std::string(text::trim_end(first)) + rest, true));
      return;
    }
    // Has to come before the synopsis test: "===" also begins with "=" and would be taken for a
    // synopsis reading "==".
    if (is_page_break(t)) {
      ScreenplayElement e;
      e.kind = Kind::PageBreak;
      out.push_back(std::move(e));
      ++i;
      continue;
    }
    if (starts_with(t, "#")) {
      int level = 0;
      while (static_cast<std::size_t>(level) < t.size() && t[static_cast<std::size_t>(level)] == '#') ++level;
      // The text starts after all the marks and only the level is capped, so seven marks give
      // level 6 with none left in the text.
      ScreenplayElement e = text_element(Kind::Section, text::trim(t.substr(static_cast<std::size_t>(level))));
      e.level = level > 6 ? 6 : level;
      out.push_back(std::move(e));
      ++i;
      continue;
    }
    if (starts_with(t, "=")) {
      out.push_back(text_element(Kind::Synopsis, text::trim(t.substr(1))));
      ++i;
      continue;
    }
    if (starts_with(t, "[[")) {
      // A paragraph that is one note and nothing else is a note of its own.
      std::string whole(text::trim(join(p, i, p.size(), false)));
      // The first closing mark must be at the very end and no second opening may follow, so "[[a]]
      // and [[b]]" fails and goes on to the tests below. Joining the lines first lets one note
      // span several of them.
      if (ends_with(whole, "]]") && whole.find("]]") == whole.size() - 2 && whole.find("[[", 2) == std::string::npos) {
        ScreenplayElement e;
        e.kind = Kind::Note;
        e.runs.push_back({whole.substr(2, whole.size() - 4), false, false, false, true});
        out.push_back(std::move(e));
        return;
      }
    }
    if (starts_with(t, "~")) {
      std::string lyric;
      std::size_t j = i;
      for (; j < p.size() && starts_with(text::trim(p[j]), "~"); ++j) {
        if (j > i) lyric += '\n';
        lyric += text::trim(text::trim(p[j]).substr(1));
      }
      out.push_back(text_element(Kind::Lyric, lyric, true));
      i = j;
      continue;
    }
    // Tested before the plain ">" form, which would otherwise take "> THE END <" for a transition.
    if (starts_with(t, ">") && ends_with(t, "<") && t.size() >= 2) {
      std::string centred;
      std::size_t j = i;
      for (; j < p.size(); ++j) {
        std::string_view c = text::trim(p[j]);
        if (!(starts_with(c, ">") && ends_with(c, "<") && c.size() >= 2)) break;
        if (j > i) centred += '\n';
        centred += text::trim(c.substr(1, c.size() - 2));
      }
      out.push_back(text_element(Kind::Centered, centred, true));
      i = j;
      continue;
    }
    if (starts_with(t, ">")) {
      out.push_back(text_element(Kind::Transition, text::trim(t.substr(1)), true));
      ++i;
      continue;
    }
    if (is_forced_heading(t)) {
      out.push_back(scene_heading(text::trim(t.substr(1)), true));
      ++i;
      continue;
    }
    if (is_scene_heading(t)) {
      out.push_back(scene_heading(t, false));
      ++i;
      continue;
    }
    // Comparing the line with its own upper-case form asks for capitals throughout: "CUT TO:"
    // passes, "Cut TO:" does not. Without a ">", only the last line of a paragraph can be a
    // transition.
    if (i + 1 == p.size() && ends_with(t, "TO:") && text::to_upper(t) == t) {
      out.push_back(text_element(Kind::Transition, t));
      ++i;
      continue;
    }
    bool forced_cue = starts_with(t, "@");
    // A cue needs a line below it to speak, so a single line of capitals such as "BANG" falls
    // through to action.
    if (i + 1 < p.size() && (forced_cue || looks_like_cue(t))) {
      std::vector<ScreenplayElement> block;
      block.push_back(character_cue(forced_cue ? text::trim(t.substr(1)) : t, forced_cue));
      read_dialogue(p, i + 1, block);
      if (block.front().dual) {
        append_dual(out, std::move(block));
      } else {
        for (auto& e : block) out.push_back(std::move(e));
      }
      return;
    }
    // Action keeps the indentation the writer typed.
    out.push_back(text_element(Kind::Action, join(p, i, p.size(), true)));
    return;
  }
}

}  // namespace

std::vector<ScreenplayElement> classify_screenplay(const Lines& lines, std::size_t first) {
  std::vector<ScreenplayElement> out;
  Lines paragraph;
  // Runs one step past the last line so that a paragraph ending with the text is closed too; the
  // bounds test comes first, so no line is read there.
  for (std::size_t i = first; i <= lines.size(); ++i) {
    if (i == lines.size() || is_blank_line(lines[i])) {
      if (!paragraph.empty()) classify_paragraph(paragraph, out);
      paragraph.clear();
    } else {
      paragraph.push_back(lines[i]);
    }
  }
  return out;
}

}  // namespace quiren
