#pragma once
#include <string>
#include <string_view>

#include "export/export_colors.h"

namespace quiren {

// The standalone page: head with title, font links and the stylesheet in the given colours,
// then the rendered body. Colours go in as they are; the title must already be escaped.
std::string build_export_page(std::string_view escaped_title, const ExportColors& colors, std::string_view body_html);

}  // namespace quiren
