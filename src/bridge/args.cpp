/*
 * Reads typed values out of one call's JSON arguments and turns a missing key or a DecodeError
 * into a CommandError naming the command and the key. Required readers go through convert, which
 * looks the member up with require and runs a decode function on it. Optional readers look for the
 * member first and give nothing when it is absent.
 */
#include "bridge/args.h"

#include "platform/path_text.h"
#include "util/error.h"

namespace quiren {

void Args::fail(const char* key, const std::string& detail) const {
  throw CommandError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + detail);
}

// No object, a value that is not an object and an absent key all end in fail, which never returns.
// A key holding null is still found, and the decoder judges it.
const Json& Args::require(const char* key) const {
  if (object_ && object_->is_object()) {
    auto it = object_->find(key);
    if (it != object_->end()) return *it;
  }
  fail(key, "command " + command_ + " missing required key " + key);
}

template <typename T, typename Fn>
T Args::convert(const char* key, Fn fn) const {
  const Json& v = require(key);
  try {
    return fn(v);
  } catch (const DecodeError& e) {
    fail(key, e.what());
  }
}

std::string Args::string(const char* key) const {
  return convert<std::string>(key, decode::string);
}
std::string Args::path(const char* key) const {
  return path_from_page(string(key));
}
bool Args::boolean(const char* key) const {
  return convert<bool>(key, decode::boolean);
}
std::uint32_t Args::u32(const char* key) const {
  return convert<std::uint32_t>(key, decode::u32);
}

std::optional<std::string> Args::optional_string(const char* key) const {
  if (!object_ || !object_->is_object()) return std::nullopt;
  auto it = object_->find(key);
  if (it == object_->end()) return std::nullopt;
  try {
    return decode::optional_string(*it);
  } catch (const DecodeError& e) {
    fail(key, e.what());
  }
}

namespace {

// The member `key` when it is present and not null.
const Json* present(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  if (it == object->end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

std::optional<bool> Args::optional_boolean(const char* key) const {
  // Null has to be caught here, because boolean would pass it on to the decoder.
  if (!present(object_, key)) return std::nullopt;
  return boolean(key);
}

std::optional<std::uint32_t> Args::optional_u32(const char* key) const {
  if (!present(object_, key)) return std::nullopt;
  return u32(key);
}

std::optional<std::vector<std::string>> Args::optional_string_list(const char* key) const {
  const Json* v = present(object_, key);
  if (!v) return std::nullopt;
  if (!v->is_array()) fail(key, "invalid type: " + decode::describe(*v) + ", expected a sequence");
  std::vector<std::string> out;
  // One bad item fails the whole list, while an empty array gives an empty list rather than
  // nothing.
  for (const Json& item : *v) {
    try {
      out.push_back(decode::string(item));
    } catch (const DecodeError& e) {
      fail(key, e.what());
    }
  }
  return out;
}

}  // namespace quiren
