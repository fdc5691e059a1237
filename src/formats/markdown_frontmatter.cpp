#include "formats/markdown_frontmatter.h"

#include "util/text.h"
#include "util/utf8.h"

namespace quiren::markdown {

namespace {

std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

bool shorter_than_two_chars(std::string_view line) {
  if (line.empty()) return true;
  std::size_t pos = 0;
  utf8::next_code_point(line, pos);
  return pos >= line.size();
}

bool take_key(std::string_view& line, std::string_view key) {
  if (!line.starts_with(key)) return false;
  line.remove_prefix(key.size());
  return true;
}

// Offset of the first "\n..." whose line holds nothing else but trailing blanks, or npos.
std::size_t find_dots_line(std::string_view rest) {
  for (auto at = rest.find("\n..."); at != std::string_view::npos; at = rest.find("\n...", at + 1)) {
    std::size_t end = at + 4;
    while (end < rest.size() && (rest[end] == ' ' || rest[end] == '\t')) ++end;
    if (end == rest.size() || rest[end] == '\n' || rest[end] == '\r') return at;
  }
  return std::string_view::npos;
}

}  // namespace

FrontmatterSplit split_frontmatter(std::string_view text) {
  // A byte-order mark is not white space, so a BOM before "---" means no front matter.
  std::string_view s = text::trim_start(text);
  if (!s.starts_with("---")) return {std::nullopt, text};
  std::string_view rest = s.substr(3);
  auto close = rest.find("\n---");
  // YAML's document-end marker "..." closes a block too (Pandoc and many site generators write
  // it), but only as a line of its own: a line that merely starts with dots is block text.
  auto dots = find_dots_line(rest);
  if (dots < close) return {rest.substr(0, dots), rest.substr(dots + 4)};
  if (close == std::string_view::npos) return {std::nullopt, text};
  // Only the three hyphens are consumed: whatever follows them on the closing line (a fourth
  // hyphen, a word) stays at the start of the body.
  return {rest.substr(0, close), rest.substr(close + 4)};
}

std::string_view unquote(std::string_view value) {
  return strip_char(strip_char(text::trim(value), '"'), '\'');
}

Frontmatter read_frontmatter(std::string_view block) {
  Frontmatter fm;
  bool seen_title = false;
  for_each_line(text::trim(block), [&](std::string_view raw) {
    std::string_view line = text::trim(raw);
    if (shorter_than_two_chars(line)) return;
    if (take_key(line, "title:")) {
      fm.title = std::string(unquote(line));
      seen_title = true;
    } else if (take_key(line, "date:")) {
      fm.date = std::string(unquote(line));
    } else if (take_key(line, "tags:")) {
      std::string_view v = text::trim(line);
      if (!v.starts_with("[")) return;
      while (!v.empty() && (v.front() == '[' || v.front() == ']')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == '[' || v.back() == ']')) v.remove_suffix(1);
      fm.tags.clear();
      while (true) {
        auto comma = v.find(',');
        std::string_view tag = unquote(v.substr(0, comma));
        if (!tag.empty()) fm.tags.emplace_back(tag);
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
      }
    } else if (take_key(line, "- ")) {
      // A block list item counts only once a title or a tag has been read; a bare "tags:"
      // opening a block list does not by itself make later items tags.
      if (!fm.tags.empty() || seen_title) fm.tags.emplace_back(unquote(line));
    }
  });
  return fm;
}

}  // namespace quiren::markdown
