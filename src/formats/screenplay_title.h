#pragma once
#include <string_view>
#include <vector>

#include "formats/screenplay.h"

namespace quiren {

// Reads the title page at the start of the lines into `entries` and returns the index of the
// body's first line (0 when there is no title page). The title page is the first paragraph when
// its first line is "Key: value"; indented lines (and any line without a key) continue the value
// of the key before them, one value line each.
std::size_t read_title_page(const std::vector<std::string_view>& lines, std::vector<ScreenplayTitleEntry>& entries);

}  // namespace quiren
