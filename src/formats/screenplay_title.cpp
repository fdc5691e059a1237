#include "formats/screenplay_title.h"

#include <optional>

#include "formats/screenplay_inline.h"
#include "formats/screenplay_lex.h"
#include "util/text.h"
#include "util/utf8.h"

namespace quiren {

namespace {

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

// "Key: value" at the start of a line. A key is a word or a few (letters, digits, spaces,
// "-", "_", "'") starting with a letter, so "INT. HOUSE: DAY" or "12:30" never opens a title page.
std::optional<KeyLine> key_line(std::string_view line) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t') return std::nullopt;
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view key = text::trim(line.substr(0, colon));
  if (key.empty()) return std::nullopt;
  std::size_t pos = 0;
  bool first = true;
  while (pos < key.size()) {
    char32_t c = utf8::next_code_point(key, pos);
    bool letter = text::is_alphabetic(c);
    if (first && !letter) return std::nullopt;
    first = false;
    if (!letter && !text::is_numeric(c) && c != ' ' && c != '-' && c != '_' && c != '\'') return std::nullopt;
  }
  return KeyLine{key, text::trim(line.substr(colon + 1))};
}

}  // namespace

std::size_t read_title_page(const std::vector<std::string_view>& lines, std::vector<ScreenplayTitleEntry>& entries) {
  if (lines.empty()) return 0;
  auto first = key_line(lines[0]);
  if (!first) return 0;
  std::size_t end = 0;
  while (end < lines.size() && !is_blank_line(lines[end])) ++end;
  // A script that opens with a lone "FADE IN:" has no title page: one capitalised key with no
  // value is a transition.
  if (end == 1 && first->value.empty() && text::to_upper(first->key) == first->key) return 0;

  std::vector<ScreenplayTitleEntry> read;
  for (std::size_t i = 0; i < end; ++i) {
    auto kv = key_line(lines[i]);
    if (kv) {
      read.push_back({std::string(kv->key), {}});
      if (!kv->value.empty()) read.back().lines.push_back(inline_runs(kv->value));
    } else {
      std::string_view value = text::trim(lines[i]);
      if (!value.empty()) read.back().lines.push_back(inline_runs(value));
    }
  }
  entries = std::move(read);
  return end < lines.size() ? end + 1 : end;
}

}  // namespace quiren
