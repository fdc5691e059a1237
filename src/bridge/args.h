#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "util/json_out.h"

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
// A member of an object record: missing -> "missing field `name`".
const Json& field(const Json& object, const char* name);
void require_object(const Json& v, const std::string& what);  // "struct X"
}  // namespace decode

// The argument object of one call. Keys the command does not ask for are ignored; a missing
// object counts as empty.
class Args {
 public:
  Args(std::string command, const Json* object) : command_(std::move(command)), object_(object) {}

  const std::string& command() const { return command_; }

  std::string string(const char* key) const;
  bool boolean(const char* key) const;
  std::uint32_t u32(const char* key) const;
  // Absent or null give nothing.
  std::optional<std::string> optional_string(const char* key) const;

  // Decodes a record with `fn(const Json&)`, which throws DecodeError on a bad value.
  template <typename Fn>
  auto record(const char* key, Fn&& fn) const -> decltype(fn(std::declval<const Json&>())) {
    const Json& v = require(key);
    try {
      return fn(v);
    } catch (const DecodeError& e) {
      fail(key, e.what());
    }
  }

  [[noreturn]] void fail(const char* key, const std::string& detail) const;

 private:
  const Json& require(const char* key) const;
  template <typename T, typename Fn>
  T convert(const char* key, Fn fn) const;

  std::string command_;
  const Json* object_;
};

}  // namespace quiren
