#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quiren {

// The key/value pairs of a screenplay's title page, in the order the keys first appear
// (a repeated key keeps its first place and takes the last value), and the body after it.
struct FountainTitlePage {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string_view body;
};

// The title page is the first paragraph when one of its lines holds a non-empty key before a
// colon; otherwise there is none and the body is the whole text.
FountainTitlePage split_title_page(std::string_view text);

}  // namespace quiren
