#pragma once
#include <nlohmann/json.hpp>
#include <string>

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

// A 32-bit float as the double whose shortest form equals the float's shortest form,
// so 0.8f is written as 0.8 and not 0.800000011920929.
double float32(float value);

}  // namespace json_out
}  // namespace quiren
