#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/decode.h"

namespace quiren {

// The argument object of one call. Keys the command does not ask for are ignored; a missing
// object counts as empty.
class Args {
 public:
  Args(std::string command, const Json* object) : command_(std::move(command)), object_(object) {}

  const std::string& command() const { return command_; }

  std::string string(const char* key) const;
  // A file path the page sent: a string, in the form the page got it (see path_for_page),
  // turned back into the path's bytes.
  std::string path(const char* key) const;
  bool boolean(const char* key) const;
  std::uint32_t u32(const char* key) const;
  // Absent or null give nothing.
  std::optional<std::string> optional_string(const char* key) const;
  // Absent or null give nothing; a value of the wrong kind is an error, as for the above.
  std::optional<bool> optional_boolean(const char* key) const;
  std::optional<std::uint32_t> optional_u32(const char* key) const;
  std::optional<std::vector<std::string>> optional_string_list(const char* key) const;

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
