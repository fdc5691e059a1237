#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "util/json_out.h"

namespace quiren {

// One message the desktop page posts to the host:
//   {"invoke": "<command>", "args": {...}}  a command of the table
//   {"shell": "<operation>", "args": {...}} an operation of the shell itself
// `args` may be absent or null.
struct BridgeMessage {
  enum class Kind { Command, Shell };
  Kind kind;
  std::string name;
  Json args;  // null or an object
};

// Anything larger is refused before it is parsed: no page of ours sends that much at once.
inline constexpr std::size_t kMaxBridgeMessage = std::size_t{64} * 1024 * 1024;

// The message, or an error text for the page ("bridge message is not JSON", ...).
std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view text);

}  // namespace quiren
