#pragma once
#include <string>
#include <string_view>

namespace quiren::markdown {

// The anchor id of a heading: lower-cased, every run of characters that are neither
// alphabetic nor numeric (Unicode classes) turned into one "-", no "-" at either end.
std::string slugify(std::string_view heading_text);

}  // namespace quiren::markdown
