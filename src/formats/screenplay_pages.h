#pragma once
#include <string_view>
#include <vector>

#include "formats/screenplay.h"

namespace quiren {

// The typeset page: US Letter, Courier 12 pt (ten characters an inch, six lines an inch), 55
// lines of script between the margins.
inline constexpr int kScreenplayLinesPerPage = 55;

// Characters a line holds for each kind, from the usual margins of a screenplay.
int screenplay_width(ScreenplayKind kind);

// How many printed lines text takes when wrapped at word boundaries to `width` characters;
// each "\n" starts a new line and an empty line still takes one.
int wrapped_line_count(std::string_view text, int width);

// Sets each element's page and returns the page count. Dialogue that does not fit is split
// with (MORE) at the foot and the cue with (CONT'D) at the head of the next page; a scene
// heading never ends a page; a forced page break starts a new one.
int paginate_screenplay(std::vector<ScreenplayElement>& elements);

}  // namespace quiren
