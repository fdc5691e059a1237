#pragma once
#include <optional>
#include <string_view>

#include "formats/parsed_content.h"

namespace quiren::markdown {

// A document split at its front-matter block. `block` is the raw text between the opening
// "---" and the next line that starts with "---" or is "..." alone (untrimmed), whichever comes
// first; `body` is everything after the closing three characters, or the whole text when there
// is no block.
struct FrontmatterSplit {
  std::optional<std::string_view> block;
  std::string_view body;
};

FrontmatterSplit split_frontmatter(std::string_view text);

// The title, date and tags of a block, by a small line grammar of our own (never a YAML
// reader): other keys and nested structures are ignored.
Frontmatter read_frontmatter(std::string_view block);

// Whitespace off both ends, then every surrounding double quote, then every single quote.
std::string_view unquote(std::string_view value);

// Calls fn(line) for each line of `block` split at "\n" with a "\r" before it dropped.
template <typename Fn>
void for_each_line(std::string_view block, Fn&& fn) {
  while (true) {
    auto nl = block.find('\n');
    std::string_view line = block.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    if (nl == std::string_view::npos) break;
    block.remove_prefix(nl + 1);
  }
}

}  // namespace quiren::markdown
