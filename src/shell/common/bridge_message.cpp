/*
 * Turns one posted text into a checked message or an error string, testing size, syntax, shape,
 * name and arguments in that order and returning at the first failure.
 */
#include "shell/common/bridge_message.h"

namespace quiren {

std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view text) {
  if (text.size() > kMaxBridgeMessage)
    return std::string("bridge message too large: ") + std::to_string(text.size()) + " bytes (limit " +
           std::to_string(kMaxBridgeMessage) + ")";
  // With exceptions turned off, malformed text yields a discarded value instead of a throw.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::string("bridge message is not JSON");
  if (!doc.is_object()) return std::string("bridge message is not an object");

  BridgeMessage msg;
  auto invoke = doc.find("invoke");
  auto shell = doc.find("shell");
  // Equal results mean that both keys are missing or both are present, and neither case names one
  // target.
  if ((invoke == doc.end()) == (shell == doc.end()))
    return std::string("bridge message needs exactly one of `invoke` or `shell`");
  auto named = invoke != doc.end() ? invoke : shell;
  if (!named->is_string() || named->get_ref<const std::string&>().empty())
    return std::string("bridge message name must be a non-empty string");
  msg.kind = invoke != doc.end() ? BridgeMessage::Kind::Command : BridgeMessage::Kind::Shell;
  msg.name = named->get<std::string>();

  auto args = doc.find("args");
  // Absent and null arguments both leave msg.args at its default, null.
  if (args != doc.end() && !args->is_null()) {
    if (!args->is_object()) return std::string("bridge message args must be an object");
    msg.args = std::move(*args);
  }
  return msg;
}

}  // namespace quiren
