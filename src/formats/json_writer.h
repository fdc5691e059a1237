#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "formats/json_index.h"

namespace quiren::json {

// Writes a checked JSON text again: two-space indentation, one member or element per line,
// object members sorted by key (the index has done the sorting and dropped earlier
// duplicates), strings re-escaped, numbers in their normal form.
std::string write_sorted(std::string_view text, const Index& index);

// Whom to tell, as the writing goes on, the offset below which the text will not be read
// again: each time the writer has gone `step` bytes past the last report.
struct ConsumedReports {
  std::function<void(std::size_t)> report;
  std::size_t step = std::size_t{1} << 20;
};

void append_sorted_literal(std::string& out, std::string_view text, const Index& index,
                           const ConsumedReports& consumed = {});

// Appends the string whose opening quote is at `pos` as the writers print strings: its bytes
// when it holds no escapes, else escaped again in one normal form. Returns the position after
// its closing quote. Assumes a string that read_string accepted.
std::size_t append_string_token(std::string& out, std::string_view text, std::size_t pos);

// Appends a number as the sorted writer prints it: integers as written, others in normal form.
std::size_t append_number_token(std::string& out, std::string_view text, std::size_t pos);

// The shortest text that reads back as `value`, with ".0" on whole numbers and an exponent
// only for very large or very small magnitudes (1e100, 1.5e-7).
void append_double(std::string& out, double value);

}  // namespace quiren::json
