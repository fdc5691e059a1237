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
class Reply {
 public:
  Reply(const Json& value) : ok_(true), text_(json_out::compact(value)) {}  // NOLINT: implicit on purpose
  Reply(RawJson raw) : ok_(true), text_(std::move(raw.text)) {}             // NOLINT
  static Reply null() { return Reply(RawJson{"null"}); }
  static Reply error(std::string message) {
    Reply r(RawJson{});
    r.ok_ = false;
    r.text_ = std::move(message);
    return r;
  }

  bool ok() const { return ok_; }
  // The result's JSON text (when ok).
  const std::string& json() const { return text_; }
  // The error message (when not ok).
  const std::string& message() const { return text_; }
  // The reply as it crosses the wire: the result, or the message as a JSON string.
  std::string wire() const { return ok_ ? text_ : json_out::compact(Json(text_)); }
  // The reply as both hosts hand it to the page: {"ok":true,"value":…} or
  // {"ok":false,"error":"…"}. Error replies are values, not transport failures, so the page can
  // tell them from a failure of the bridge itself. Consumes the reply, so a large result is not
  // held twice for longer than the copy takes.
  std::string envelope() && {
    if (!ok_) return "{\"ok\":false,\"error\":" + json_out::compact(Json(text_)) + "}";
    constexpr std::string_view kHead = "{\"ok\":true,\"value\":";
    std::string out;
    out.reserve(kHead.size() + text_.size() + 1);
    out += kHead;
    out += text_;
    out += '}';
    std::string().swap(text_);
    return out;
  }

 private:
  bool ok_;
  std::string text_;
};

}  // namespace quiren
