#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "util/json_out.h"

namespace quiren {

// Pre-serialised JSON, for results too large to build as a Json tree first.
struct RawJson {
  std::string text;
};

// The outcome of one call: the result as JSON text, or one error message.
//
// A result is written once, straight into the buffer the hosts send: the buffer starts with the
// envelope's head ({"ok":true,"value":), so envelope() only closes it instead of copying a
// document's text (often tens of megabytes) into a new string.
class Reply {
 public:
  Reply(const Json& value) : ok_(true), text_(kHead) {  // NOLINT: implicit on purpose
    json_out::append_compact(text_, value);
  }
  Reply(RawJson raw) : ok_(true) {  // NOLINT
    text_.reserve(kHead.size() + raw.text.size() + 1);
    text_ += kHead;
    text_ += raw.text;
  }
  // A result written by `write(out)`, which appends the result's JSON text to `out`.
  template <typename Write>
  static Reply written(Write&& write) {
    Reply r(RawJson{});
    std::forward<Write>(write)(r.text_);
    return r;
  }
  static Reply null() { return Reply(RawJson{"null"}); }
  static Reply error(std::string message) {
    Reply r(RawJson{});
    r.ok_ = false;
    r.text_ = std::move(message);
    return r;
  }

  bool ok() const { return ok_; }
  // The result's JSON text (when ok).
  std::string_view json() const { return std::string_view(text_).substr(kHead.size()); }
  // The error message (when not ok).
  const std::string& message() const { return text_; }
  // The reply as it crosses the wire: the result, or the message as a JSON string.
  std::string wire() const { return ok_ ? std::string(json()) : json_out::quoted(text_); }
  // The reply as both hosts hand it to the page: {"ok":true,"value":…} or
  // {"ok":false,"error":"…"}. Error replies are values, not transport failures, so the page can
  // tell them from a failure of the bridge itself. Consumes the reply: the result's buffer
  // becomes the envelope.
  std::string envelope() && {
    if (!ok_) return "{\"ok\":false,\"error\":" + json_out::quoted(text_) + "}";
    text_ += '}';
    return std::move(text_);
  }

 private:
  static constexpr std::string_view kHead = "{\"ok\":true,\"value\":";
  bool ok_;
  std::string text_;
};

}  // namespace quiren
