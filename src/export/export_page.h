#pragma once
#include <string>
#include <string_view>

#include "export/export_colors.h"

namespace quiren {

// The standalone page: head with a strict content security policy, the title, the embedded
// font faces the body needs and the stylesheet in the given colours, then the body. Colours go
// in as they are (export_colors admits only colours); the title must already be escaped and
// the body already sanitised.
std::string build_export_page(std::string_view escaped_title, const ExportColors& colors, std::string_view body_html);

}  // namespace quiren
