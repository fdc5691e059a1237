#pragma once
#include <string>
#include <string_view>

// Escaping for text we write into HTML ourselves.
namespace quiren::html {

// Appends `s` with "&", "<" and ">" escaped; with `quotes`, the double quote as well, which an
// attribute value in double quotes needs. Runs without anything to escape are copied whole.
inline void append_escaped(std::string& out, std::string_view s, bool quotes) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::string_view rep;
    switch (s[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        if (!quotes) continue;
        rep = "&quot;";
        break;
      default:
        continue;
    }
    out.append(s.data() + run, i - run);
    out += rep;
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
}

// Element text: "&", "<" and ">" escaped.
inline void append_text(std::string& out, std::string_view s) {
  append_escaped(out, s, false);
}

// A double-quoted attribute value: "&", "<", ">" and the double quote escaped.
inline void append_attribute(std::string& out, std::string_view s) {
  append_escaped(out, s, true);
}

inline std::string attribute(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  append_attribute(out, s);
  return out;
}

}  // namespace quiren::html
