#pragma once
#include <string>
#include <string_view>

#include "formats/json_writer.h"

namespace quiren::json {

// Appends the compact JSON of the JSON parser's result, {"format":"Json","data":{"raw",
// "size_bytes","depth"}}, byte for byte what serialising parse_json's result gives, but with
// the sorted text written straight into `out` as a string literal: the text, its index and the
// reply are all that is ever held. `consumed` as for append_sorted_literal. Throws FormatError
// like the parser, before anything is appended.
void append_parsed_json(std::string& out, std::string_view bytes, const ConsumedReports& consumed = {});

}  // namespace quiren::json
