#pragma once
#include <string>
#include <string_view>

#include "formats/screenplay.h"

namespace quiren {

// A screenplay's standalone page in the typeset layout: US Letter pages in Courier 12 pt, the
// title page first, then one sheet per page of the page model with its number at the top right,
// and each element at its usual indent. Notes, sections and synopses are the writer's and are not
// printed. The title must already be escaped.
std::string build_screenplay_page(std::string_view escaped_title, const Screenplay& play);

}  // namespace quiren
