#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/json_out.h"

// Readers for JSON values that records and command arguments are built from. They know nothing
// of commands: a failure is a DecodeError carrying the conversion error alone, and the caller
// (the command arguments, a stored file) decides what it means.
namespace quiren {

// A value that did not convert to the type a command or record wants. The message is the
// conversion error alone, e.g. "invalid type: string \"x\", expected u32" or
// "missing field `layout`"; Args wraps it into the invalid-arguments message.
class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(const std::string& detail) : std::runtime_error(detail) {}
};

namespace decode {
// "integer `-1`", "floating point `2.5`", "string \"x\"", "boolean `true`", "null", "sequence", "map".
std::string describe(const Json& v);
[[noreturn]] void invalid_type(const Json& v, const std::string& expected);
[[noreturn]] void invalid_value(const Json& v, const std::string& expected);
[[noreturn]] void missing_field(const std::string& name);

std::string string(const Json& v);
bool boolean(const Json& v);
std::uint32_t u32(const Json& v);
std::uint16_t u16(const Json& v);
std::uint64_t u64(const Json& v);
double f64(const Json& v);
float f32(const Json& v);
std::optional<std::string> optional_string(const Json& v);
// A sequence of strings: anything else -> "invalid type: …, expected a sequence".
std::vector<std::string> string_list(const Json& v);
// A member of an object record: missing -> "missing field `name`".
const Json& field(const Json& object, const char* name);
void require_object(const Json& v, const std::string& what);  // "struct X"
}  // namespace decode

}  // namespace quiren
