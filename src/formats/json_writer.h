#pragma once
#include <string>
#include <string_view>

#include "formats/json_index.h"

namespace quiren::json {

// Writes a checked JSON text again: two-space indentation, one member or element per line,
// object members sorted by key (the index has done the sorting and dropped earlier
// duplicates), strings re-escaped, numbers in their normal form.
std::string write_sorted(std::string_view text, const Index& index);

// The shortest text that reads back as `value`, with ".0" on whole numbers and an exponent
// only for very large or very small magnitudes (1e100, 1.5e-7).
void append_double(std::string& out, double value);

}  // namespace quiren::json
