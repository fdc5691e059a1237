#include "formats/json_file_order.h"

#include <gtest/gtest.h>

#include "formats/format_error.h"
#include "formats/parsers.h"

using namespace quiren;

TEST(JsonFileOrder, KeepsMembersNumbersAndDuplicatesAsWritten) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {R"({"b":1,"a":2})", "{\n  \"b\": 1,\n  \"a\": 2\n}"},
      // Duplicate keys: every member stays, in place (the sorted view keeps the last one).
      {R"({"k":1,"j":0,"k":2})", "{\n  \"k\": 1,\n  \"j\": 0,\n  \"k\": 2\n}"},
      {R"({"z":{"y":[3,{"x":true,"w":null}],"v":{}},"u":[]})",
       "{\n  \"z\": {\n    \"y\": [\n      3,\n      {\n        \"x\": true,\n        \"w\": null\n      }\n    ],\n"
       "    \"v\": {}\n  },\n  \"u\": []\n}"},
      {"{\"\xC3\xA9t\xC3\xA9\":\"\xE2\x9C\x93\",\"\\u00e0\":\"a\\tb\"}",
       "{\n  \"\xC3\xA9t\xC3\xA9\": \"\xE2\x9C\x93\",\n  \"\xC3\xA0\": \"a\\tb\"\n}"},
      {"[123456789012345678901234567890, 1.50, -0.0e+10, 1E300]",
       "[\n  123456789012345678901234567890,\n  1.50,\n  -0.0e+10,\n  1E300\n]"},
      {" \n 42 \n", "42"},
      {"\"s\"", "\"s\""},
      {"{ }", "{}"},
  };
  for (const auto& c : cases) {
    Json data = json::file_order_data(c.text);
    EXPECT_EQ(data["raw"], c.written) << c.text;
  }
}

TEST(JsonFileOrder, SizeAndDepthMatchTheSortedResultAndErrorsAreTheParsers) {
  const std::string text = R"({"b":[{"c":1}],"a":0})";
  Json ordered = json::file_order_data(text);
  Json sorted = parse_json(text, "x.json").data;
  EXPECT_EQ(ordered["size_bytes"], sorted["size_bytes"]);
  EXPECT_EQ(ordered["depth"], sorted["depth"]);
  EXPECT_NE(ordered["raw"], sorted["raw"]);

  for (const char* bad : {"{\"a\":1} x", "[1,", "", "\xFF"}) {
    std::string ours;
    std::string parser;
    try {
      json::file_order_data(bad);
    } catch (const FormatError& e) {
      ours = e.what();
    }
    try {
      parse_json(bad, "x.json");
    } catch (const FormatError& e) {
      parser = e.what();
    }
    EXPECT_FALSE(ours.empty()) << bad;
    EXPECT_EQ(ours, parser) << bad;
  }
}
