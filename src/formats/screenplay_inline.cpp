/*
 * Turns a line of screenplay markup into runs of text that share one style. The text is first
 * split into tokens, then walked once while a Style records which emphasis is open; each marker
 * closes, opens or falls back to plain text, judged by its neighbours and the rest of its line.
 * Notes become runs of their own, outside any emphasis. Two helpers join the runs back into a
 * string, with or without the notes.
 */
#include "formats/screenplay_inline.h"

#include <cstdint>
#include <vector>

namespace quiren {

namespace {

enum class Tok : std::uint8_t { Text, Newline, Star, Under, Note };

struct Token {
  Tok kind = Tok::Text;
  std::string text;  // Text and Note: the text; Star and Under: the marker as written
};

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  // Extends the current Text token or starts one, so neighbouring plain characters share a token
  // and no Text token is empty.
  auto text = [&]() -> std::string& {
    if (out.empty() || out.back().kind != Tok::Text) out.push_back({Tok::Text, {}});
    return out.back().text;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // Only "\*" and "\_" are escapes; any other backslash is text. In "\**a" the first star is
    // literal and the second a one-star marker.
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '*' || s[i + 1] == '_')) {
      text() += s[i + 1];
      i += 2;
    } else if (c == '[' && s.substr(i, 2) == "[[") {
      // The first "]]" closes the note. Line breaks inside it make no Newline token, so emphasis
      // can continue past a note of several lines.
      auto close = s.find("]]", i + 2);
      if (close == std::string_view::npos) {
        // Only the brackets become text, and markers after them still count.
        text() += "[[";
        i += 2;
      } else {
        out.push_back({Tok::Note, std::string(s.substr(i + 2, close - i - 2))});
        i = close + 2;
      }
    } else if (c == '*') {
      std::size_t n = 1;
      while (i + n < s.size() && s[i + n] == '*') ++n;
      // One, two or three stars are markers; a longer run is a row of stars.
      if (n <= 3)
        out.push_back({Tok::Star, std::string(n, '*')});
      else
        text() += std::string(n, '*');
      i += n;
    } else if (c == '_') {
      out.push_back({Tok::Under, "_"});
      ++i;
    } else if (c == '\n') {
      out.push_back({Tok::Newline, "\n"});
      ++i;
    } else {
      text() += c;
      ++i;
    }
  }
  return out;
}

// A marker opens when something other than a space follows it, and closes when something other
// than a space comes before it; so "2 * 3 * 4" stays arithmetic.
bool can_open(const std::vector<Token>& toks, std::size_t i) {
  if (i + 1 >= toks.size()) return false;
  const Token& next = toks[i + 1];
  if (next.kind == Tok::Newline) return false;
  if (next.kind == Tok::Text) return !next.text.empty() && !is_space(next.text.front());
  return true;
}

bool can_close(const std::vector<Token>& toks, std::size_t i) {
  if (i == 0) return false;
  const Token& prev = toks[i - 1];
  if (prev.kind == Tok::Newline) return false;
  if (prev.kind == Tok::Text) return !prev.text.empty() && !is_space(prev.text.back());
  return true;
}

// The closer must be the same marker on the same line: "**" never closes "*".
bool has_closer(const std::vector<Token>& toks, std::size_t i) {
  for (std::size_t j = i + 1; j < toks.size() && toks[j].kind != Tok::Newline; ++j)
    if (toks[j].kind == toks[i].kind && toks[j].text == toks[i].text && can_close(toks, j)) return true;
  return false;
}

struct Style {
  bool italic = false, bold = false, underline = false;
};

// Joins text to the last run when the style matches, so "2 * 3" ends up as one run although it was
// three tokens.
void append(ScreenplayRuns& runs, std::string_view text, Style st, bool note = false) {
  if (text.empty()) return;
  if (!runs.empty()) {
    ScreenplayRun& last = runs.back();
    if (last.italic == st.italic && last.bold == st.bold && last.underline == st.underline && last.note == note) {
      last.text += text;
      return;
    }
  }
  runs.push_back({std::string(text), st.italic, st.bold, st.underline, note});
}

}  // namespace

ScreenplayRuns inline_runs(std::string_view text) {
  std::vector<Token> toks = tokenize(text);
  ScreenplayRuns runs;
  Style st;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    switch (t.kind) {
      case Tok::Text:
        append(runs, t.text, st);
        break;
      case Tok::Note:
        // The empty style keeps emphasis off the note, while st stays as it was for the text after
        // it.
        append(runs, t.text, {}, true);
        break;
      case Tok::Newline:
        // Emphasis never carries over a line break.
        st = {};
        append(runs, "\n", st);
        break;
      case Tok::Star:
      case Tok::Under: {
        // One star is italic, two are bold, three are both.
        bool want_italic = t.kind == Tok::Star && t.text.size() != 2;
        bool want_bold = t.kind == Tok::Star && t.text.size() >= 2;
        bool want_under = t.kind == Tok::Under;
        // Inside open italics "***" is half open: neither all_open nor none_open holds, so it
        // stays as text.
        bool all_open = (!want_italic || st.italic) && (!want_bold || st.bold) && (!want_under || st.underline);
        bool none_open = !(want_italic && st.italic) && !(want_bold && st.bold) && !(want_under && st.underline);
        // Closing is tried first: in "*a*b*" the second star closes and the third, with no partner
        // left, is printed.
        if (all_open && can_close(toks, i)) {
          if (want_italic) st.italic = false;
          if (want_bold) st.bold = false;
          if (want_under) st.underline = false;
        } else if (none_open && can_open(toks, i) && has_closer(toks, i)) {
          if (want_italic) st.italic = true;
          if (want_bold) st.bold = true;
          if (want_under) st.underline = true;
        } else {
          append(runs, t.text, st);
        }
        break;
      }
    }
  }
  return runs;
}

// slice_runs counts byte offsets into this string by walking the same runs, so both must skip
// exactly the notes.
std::string printed_text(const ScreenplayRuns& runs) {
  std::string out;
  for (const auto& r : runs)
    if (!r.note) out += r.text;
  return out;
}

std::string all_text(const ScreenplayRuns& runs) {
  std::string out;
  for (const auto& r : runs) out += r.text;
  return out;
}

}  // namespace quiren
