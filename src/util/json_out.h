#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quiren {

// Every record keeps its members in declaration order.
using Json = nlohmann::ordered_json;

namespace json_out {

// The stored-file form: two-space indent, one member or element per line, "[]" for an empty
// array, non-ASCII written as is, shortest round-trip floats ("1.0" for whole values), and no
// final line break.
std::string stored(const Json& value);

// The compact form used on the wire.
std::string compact(const Json& value);

// Appends `text` as a JSON string literal, byte for byte what compact() writes for the same
// string: the escapes \" \\ \b \f \n \r \t, other control characters as \u00xx, everything else
// (non-ASCII included) as it is. Long texts (a document's HTML, a pretty-printed JSON) go
// through this straight into a reply instead of through a Json value and dump(), whose escaper
// looks at one byte at a time. Text that is not UTF-8 is handed to dump() so it gets the same
// replacement characters.
void append_string(std::string& out, std::string_view text);

// For writers that size a reply before they fill it (several threads each writing its share in
// place): the bytes append_string writes for `text`, which must be valid UTF-8, and the same
// bytes written at `out`, returning the end.
std::size_t escaped_size(std::string_view text);
char* write_escaped(char* out, std::string_view text);

// The JSON string literal for `text` (see append_string).
std::string quoted(std::string_view text);

// Appends the compact form of `value`, with every string member of an object (at any depth)
// written by append_string: the same bytes as compact(value), faster for long strings.
void append_compact(std::string& out, const Json& value);

// A 32-bit float as the double whose shortest form equals the float's shortest form,
// so 0.8f is written as 0.8 and not 0.800000011920929.
double float32(float value);

}  // namespace json_out
}  // namespace quiren
