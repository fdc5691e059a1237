#include "util/json_out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/utf8.h"

using quiren::Json;
namespace json_out = quiren::json_out;

namespace {

// Every string the direct escaper writes must be byte for byte what nlohmann's dump writes, as
// the page and the stored replies compare with that form.
TEST(JsonOutString, MatchesDumpByteForByte) {
  std::vector<std::string> cases = {
      "",
      "plain",
      "say \"hi\" \\ back",
      "tab\tnew\nline\rret\bback\fform",
      std::string("nul\0byte", 8),
      "\x01\x1f\x7f del stays",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "bad \xFF byte",      // not UTF-8: replaced as dump() does
      "cut \xE2\x82",       // ends inside a sequence
      "</script><!-- -->",  // no HTML escaping on the wire
  };
  // Every byte below 0x80 at every offset of a 17-byte word window: the 8-byte skipping must
  // neither miss an escape nor copy a byte twice.
  for (int c = 0; c < 0x80; ++c) {
    for (std::size_t at = 0; at < 17; ++at) {
      std::string s(17, 'x');
      s[at] = static_cast<char>(c);
      cases.push_back(s);
    }
  }
  for (const auto& s : cases) {
    const std::string expected = Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    EXPECT_EQ(json_out::quoted(s), expected) << Json(s).dump(-1, ' ', true, Json::error_handler_t::replace);
    std::string appended = "[1,";
    json_out::append_string(appended, s);
    EXPECT_EQ(appended, "[1," + expected);
    // The sized writer, for valid UTF-8: exactly as many bytes as it said, and the same bytes.
    if (quiren::utf8::is_valid(s)) {
      std::string sized(json_out::escaped_size(s) + 1, '#');
      const char* end = json_out::write_escaped(sized.data(), s);
      EXPECT_EQ(static_cast<std::size_t>(end - sized.data()), sized.size() - 1);
      EXPECT_EQ(sized.substr(0, sized.size() - 1), expected);
      EXPECT_EQ(sized.back(), '#');
    }
  }
}

TEST(JsonOutCompact, MatchesDumpForEveryKindOfValue) {
  Json value = Json::parse(R"({"format":"Markdown","data":{"html":"<p>\"q\"</p>\n","toc":[{"level":1,
      "text":"T\u00e9","id":"t"}],"empty_o":{},"empty_a":[],"n":null,"t":true,"f":false,"i":-42,
      "u":18446744073709551615,"d":0.1,"big":1e300,"whole":2.0,"nested":[[[]],{"a":[1,"\u0001"]}]}})");
  value["data"]["key \"quoted\"\n"] = "v";
  value["data"]["bad"] = std::string("\xC0\xAF");
  std::string out;
  json_out::append_compact(out, value);
  EXPECT_EQ(out, json_out::compact(value));
}

}  // namespace
