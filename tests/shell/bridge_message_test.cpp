/*
 * Checks that a JSON text becomes either a BridgeMessage or an error string, the two alternatives
 * of the variant that parse_bridge_message returns. The key holding the name, "invoke" or "shell",
 * decides the message kind. Rejected input comes back as a value, so the tests compare the error
 * text itself.
 */
#include "shell/common/bridge_message.h"

#include <gtest/gtest.h>

using namespace quiren;

namespace {

TEST(BridgeMessage, ReadsCommandsAndShellOperations) {
  auto cmd = parse_bridge_message(R"({"invoke":"open_file","args":{"path":"/a.md"}})");
  // Checked with ASSERT before std::get, which throws when the variant holds the other
  // alternative.
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(cmd));
  const auto& m = std::get<BridgeMessage>(cmd);
  EXPECT_EQ(m.kind, BridgeMessage::Kind::Command);
  EXPECT_EQ(m.name, "open_file");
  EXPECT_EQ(m.args.at("path"), "/a.md");

  auto op = parse_bridge_message(R"({"shell":"innerSize","args":null})");
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(op));
  EXPECT_EQ(std::get<BridgeMessage>(op).kind, BridgeMessage::Kind::Shell);
  EXPECT_TRUE(std::get<BridgeMessage>(op).args.is_null());

  // Leaving args out gives the same null as sending it explicitly, so a command without arguments
  // needs no empty object.
  auto bare = parse_bridge_message(R"({"invoke":"get_settings"})");
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(bare));
  EXPECT_TRUE(std::get<BridgeMessage>(bare).args.is_null());
}

TEST(BridgeMessage, MalformedMessagesGetAnErrorText) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Arguments may be absent, null or an object; a string or an array is refused even when the name
  // is valid.
  const Case cases[] = {
      {"not json", "bridge message is not JSON"},
      {"", "bridge message is not JSON"},
      {R"({"invoke":"x")", "bridge message is not JSON"},
      {"[1,2]", "bridge message is not an object"},
      {"\"get_settings\"", "bridge message is not an object"},
      {"{}", "bridge message needs exactly one of `invoke` or `shell`"},
      {R"({"args":{}})", "bridge message needs exactly one of `invoke` or `shell`"},
      {R"({"invoke":"a","shell":"b"})", "bridge message needs exactly one of `invoke` or `shell`"},
      {R"({"invoke":""})", "bridge message name must be a non-empty string"},
      {R"({"invoke":42})", "bridge message name must be a non-empty string"},
      {R"({"invoke":"open_file","args":"/a.md"})", "bridge message args must be an object"},
      {R"({"invoke":"open_file","args":["/a.md"]})", "bridge message args must be an object"},
  };
  for (const auto& c : cases) {
    auto r = parse_bridge_message(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.text;
    EXPECT_EQ(std::get<std::string>(r), c.error) << c.text;
  }
}

TEST(BridgeMessage, HugePayloadIsRefusedBeforeParsing) {
  // The path alone is kMaxBridgeMessage characters, so the text around it pushes the whole over
  // the limit. It is otherwise well-formed, which leaves size as the only reason for refusal.
  std::string huge = R"({"invoke":"save_sidecar","args":{"path":")" + std::string(kMaxBridgeMessage, 'a') + "\"}}";
  auto r = parse_bridge_message(huge);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_NE(std::get<std::string>(r).find("too large"), std::string::npos);
}

}  // namespace
