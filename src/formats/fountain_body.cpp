/*
 * Sorts the lines of a screenplay body into typed elements, one trimmed line at a time. The first
 * rule that matches wins, from page breaks and notes through headings and transitions to cues, and
 * a line that matches none is action. Context matters only for cues: one without "@" depends on
 * its neighbours, and a cue turns the lines up to the next blank one into its dialogue.
 */
#include "formats/fountain_body.h"

#include <array>

#include "formats/text_lines.h"
#include "util/text.h"
#include "util/utf8.h"

namespace quiren {

namespace {

using Kind = FountainElement::Kind;

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view p) {
  // The size test comes first so that the subtraction cannot wrap.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

FountainElement element(Kind kind, std::string_view text) {
  FountainElement e;
  e.kind = kind;
  e.text = std::string(text);
  return e;
}

// Expects capitals, so the caller passes the upper-cased line and "int. house" also matches.
bool is_scene_prefix(std::string_view upper) {
  static constexpr std::array<std::string_view, 7> kPrefixes{"INT.", "INT ", "EXT.", "EXT ", "INT/EXT", "I/E", "EST."};
  for (auto p : kPrefixes)
    if (starts_with(upper, p)) return true;
  return false;
}

// A cue's name part (before any extension in parentheses) has letters, and all of them are
// capitals; digits and punctuation neither help nor hurt.
bool looks_like_cue(std::string_view line) {
  auto name = text::trim(line.substr(0, line.find('(')));
  if (name.empty()) return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    char32_t c = utf8::next_code_point(name, pos);
    if (text::is_alphabetic(c) && !text::is_uppercase(c)) return false;
  }
  return true;
}

bool is_blank(std::string_view line) {
  return text::trim(line).empty();
}

}  // namespace

// Takes a scene number from the last pair of "#": "INT. HOUSE #12#" gives the text "INT. HOUSE"
// and the number "12". With fewer than two marks the line stays whole.
FountainElement scene_heading(std::string_view t) {
  FountainElement e = element(Kind::SceneHeading, t);
  auto last = t.rfind('#');
  if (last == std::string_view::npos) return e;
  auto before = text::trim_end(t.substr(0, last));
  auto open = before.rfind('#');
  if (open == std::string_view::npos) return e;
  e.scene_number = std::string(before.substr(open + 1));
  e.text = std::string(text::trim(t.substr(0, open)));
  return e;
}

std::vector<FountainElement> classify_fountain_body(std::string_view body) {
  std::vector<TextLine> lines = split_lines(body);
  std::vector<FountainElement> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view l = text::trim(lines[i].content);
    if (l.empty()) continue;

    if (starts_with(l, "===")) {
      out.push_back(element(Kind::PageBreak, ""));
      continue;
    }
    if (l.size() >= 4 && starts_with(l, "[[") && ends_with(l, "]]")) {
      out.push_back(element(Kind::Note, l.substr(2, l.size() - 4)));
      continue;
    }
    const std::string upper = text::to_upper(l);
    if (starts_with(l, ".")) {
      out.push_back(scene_heading(l.substr(1)));
      continue;
    }
    if (is_scene_prefix(upper)) {
      out.push_back(scene_heading(l));
      continue;
    }
    // upper == l demands that no small letter is present: "CUT TO:" is a transition, "Cut to:"
    // falls through.
    if (l.size() >= 3 && ends_with(l, "TO:") && upper == l) {
      out.push_back(element(Kind::Transition, starts_with(l, ">") ? text::trim(l.substr(1)) : l));
      continue;
    }
    if (starts_with(l, ">")) {
      out.push_back(element(Kind::Transition, text::trim(l.substr(1))));
      continue;
    }

    bool cue = false;
    // "@" forces a cue, whatever its case or neighbours.
    if (starts_with(l, "@")) {
      out.push_back(element(Kind::Character, l.substr(1)));
      cue = true;
    } else if (looks_like_cue(l) && (i == 0 || is_blank(lines[i - 1].content)) && i + 1 < lines.size() &&
               !is_blank(lines[i + 1].content)) {
      out.push_back(element(Kind::Character, l));
      cue = true;
    }
    if (!cue) {
      out.push_back(element(Kind::Action, l));
      continue;
    }

    // Dialogue runs to the next blank line; nothing else is recognised inside it.
    std::size_t j = i + 1;
    // With a cue at index 4, speech at 5 and 6 and a blank at 7, j stops at 7. If a forced cue has
    // a blank line after it, j stays i + 1 and no dialogue is added.
    for (; j < lines.size(); ++j) {
      std::string_view d = text::trim(lines[j].content);
      if (d.empty()) break;
      bool paren = starts_with(d, "(") && ends_with(d, ")");
      out.push_back(element(paren ? Kind::Parenthetical : Kind::Dialogue, d));
    }
    i = j - 1;  // resume at the blank line (the loop's ++ lands on it)
  }
  return out;
}

}  // namespace quiren
