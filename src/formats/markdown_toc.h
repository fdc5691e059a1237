#pragma once
#include <string_view>
#include <vector>

#include "formats/parsed_content.h"

namespace quiren::markdown {

// The table of contents from a plain CommonMark reading of the body: every heading in order,
// with its plain text and slug. Without extensions, "{#id}" stays heading text and "[^1]"
// reads as a bracketed label, so entries keep what the reader literally wrote.
std::vector<TocEntry> build_toc(std::string_view body);

}  // namespace quiren::markdown
