/*
 * Peels the leading "key: value" lines off a screenplay text, reading until the first blank line.
 * The returned body is a view into the caller's text, which must outlive it.
 */
#include "formats/fountain_title_page.h"

#include "formats/text_lines.h"
#include "util/text.h"

namespace quiren {

namespace {

void store(std::vector<std::pair<std::string, std::string>>& entries, std::string_view key, std::string_view value) {
  for (auto& [k, v] : entries) {
    if (k == key) {
      v = std::string(value);
      return;
    }
  }
  entries.emplace_back(std::string(key), std::string(value));
}

}  // namespace

FountainTitlePage split_title_page(std::string_view text) {
  FountainTitlePage page;
  bool key_seen = false;
  for (const TextLine& line : split_lines(text)) {
    if (text::trim(line.content).empty()) {
      // A blank line before any key ends the search, so a text that opens with one has no title
      // page.
      if (!key_seen) break;
      page.body = text.substr(line.next);
      return page;
    }
    // The first colon splits, so "Time: 10:30" gives key "Time" and value "10:30".
    auto colon = line.content.find(':');
    if (colon == std::string_view::npos) continue;
    auto key = text::trim(line.content.substr(0, colon));
    if (key.empty()) continue;
    store(page.entries, key, text::trim(line.content.substr(colon + 1)));
    key_seen = true;
  }
  if (key_seen) {
    // The text ended inside the title page: all of it was title page.
    page.body = text.substr(text.size());
    return page;
  }
  page.entries.clear();
  page.body = text;
  return page;
}

}  // namespace quiren
