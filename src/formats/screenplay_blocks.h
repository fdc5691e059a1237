#pragma once
#include <string_view>
#include <vector>

#include "formats/screenplay.h"

namespace quiren {

// Classifies the body's lines (from `first` on) into elements. The body is read paragraph by
// paragraph: a paragraph's first line decides what it is, single-line kinds (sections, synopses,
// headings, page breaks, transitions, centred and lyric lines) give the rest of it a fresh look,
// and a cue takes the rest as its dialogue. Dual-dialogue pairs come back grouped.
std::vector<ScreenplayElement> classify_screenplay(const std::vector<std::string_view>& lines, std::size_t first);

}  // namespace quiren
