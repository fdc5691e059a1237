#pragma once
#include <string>
#include <string_view>

#include "util/json_out.h"

namespace quiren::json {

// Writes a JSON text again in the layout of write_sorted (two-space indentation, one member or
// element per line) but with every member where the file has it: no sorting, duplicate keys
// all kept, and numbers exactly as written, so a reader can compare the view with the file.
// Assumes a text that index_document accepted.
std::string write_file_order(std::string_view text);

// The file-order counterpart of the Json parse result: {raw, size_bytes, depth}. Throws
// FormatError (encoding or "Invalid JSON: …") like the JSON parser.
Json file_order_data(std::string_view bytes);

}  // namespace quiren::json
