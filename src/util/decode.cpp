/*
 * Converts JSON values to C++ types only after checking their kind and range, where the JSON
 * library's own `get` would convert between number types silently. A wrong kind and an
 * out-of-range number throw DecodeErrors with different wording, both built from a short
 * description of the value found.
 */
#include "util/decode.h"

#include <cmath>
#include <limits>

namespace quiren {

namespace decode {

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: {
      return "floating point `" + v.dump() + "`";
    }
    case Json::value_t::string:
      // Dumping the string again adds the quotes and escapes. The replace handler puts U+FFFD for
      // bytes that are not UTF-8; the default one would throw a JSON exception in place of the
      // DecodeError being built.
      return "string " + Json(v.get<std::string>()).dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

void invalid_type(const Json& v, const std::string& expected) {
  throw DecodeError("invalid type: " + describe(v) + ", expected " + expected);
}

void invalid_value(const Json& v, const std::string& expected) {
  throw DecodeError("invalid value: " + describe(v) + ", expected " + expected);
}

void missing_field(const std::string& name) {
  throw DecodeError("missing field `" + name + "`");
}

std::string string(const Json& v) {
  if (!v.is_string()) invalid_type(v, "a string");
  return v.get<std::string>();
}

bool boolean(const Json& v) {
  if (!v.is_boolean()) invalid_type(v, "a boolean");
  return v.get<bool>();
}

namespace {
template <typename T>
T unsigned_int(const Json& v, const char* name) {
  // Tested first because is_number_integer is also true for unsigned values, and reading a huge
  // one as int64 would turn it negative. For u16, 65535 passes and 65536 is refused.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > std::numeric_limits<T>::max()) invalid_value(v, name);
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    // Values built in code are signed even when not negative.
    auto i = v.get<std::int64_t>();
    // The sign needs its own test: as uint64, -1 becomes 18446744073709551615, which is not above
    // the maximum for u64 and would pass.
    if (i < 0 || static_cast<std::uint64_t>(i) > std::numeric_limits<T>::max()) invalid_value(v, name);
    return static_cast<T>(i);
  }
  invalid_type(v, name);
}
}  // namespace

std::uint32_t u32(const Json& v) {
  return unsigned_int<std::uint32_t>(v, "u32");
}
std::uint16_t u16(const Json& v) {
  return unsigned_int<std::uint16_t>(v, "u16");
}
std::uint64_t u64(const Json& v) {
  return unsigned_int<std::uint64_t>(v, "u64");
}

double f64(const Json& v) {
  // Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
  if (!v.is_number()) invalid_type(v, "f64");
  return v.get<double>();
}

float f32(const Json& v) {
  if (!v.is_number()) invalid_type(v, "f32");
  return static_cast<float>(v.get<double>());
}

std::optional<std::string> optional_string(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return string(v);
}

// Returns a reference into `object`, so it must not outlive it. A null member counts as present.
const Json& field(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) missing_field(name);
  return *it;
}

void require_object(const Json& v, const std::string& what) {
  if (!v.is_object()) invalid_type(v, what);
}

std::vector<std::string> string_list(const Json& v) {
  if (!v.is_array()) invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& item : v) out.push_back(string(item));
  return out;
}

}  // namespace decode

}  // namespace quiren
