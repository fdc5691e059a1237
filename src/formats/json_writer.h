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

// Told the offset below which the text will not be read again.
using ConsumedFn = std::function<void(std::size_t)>;

// Appends write_sorted(text, index) as a JSON string literal, the bytes json_out::append_string
// gives for it, without holding the sorted text on the way: a big document's reply is then the
// only copy. `consumed`, when set, hears now and then how much of the text lies behind the
// writer for good, so the caller can let that part of its buffer go.
void append_sorted_literal(std::string& out, std::string_view text, const Index& index,
                           const ConsumedFn& consumed = {});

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
