#include "formats/json.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "formats/format_error.h"
#include "formats/json_lexer.h"
#include "formats/json_writer.h"
#include "formats/parsers.h"

using namespace quiren;

namespace {

// The reply open_file sends: what serialising the parse result gives.
std::string serialised(const ParsedContent& content) {
  std::string out;
  json_out::append_compact(out, Json(content));
  return out;
}

// Every parse is also written the other way, straight into a reply, which must give the same
// bytes: every case below holds for both writers.
Json parse(std::string_view text) {
  ParsedContent content = parse_json(text, "x.json");
  std::string direct = "head:";
  json::append_parsed_json(direct, text);
  EXPECT_EQ(direct, "head:" + serialised(content)) << text;
  return content.data;
}
std::string raw(std::string_view text) {
  return parse(text)["raw"].get<std::string>();
}

// The error both writers give, which must be the same, with nothing written.
std::string error_of(std::string_view text) {
  std::string direct;
  try {
    json::append_parsed_json(direct, text);
    ADD_FAILURE() << "no error from the direct writer: " << text;
  } catch (const FormatError& e) {
    EXPECT_EQ(direct, "") << text;
    direct = e.what();
  }
  try {
    parse_json(text, "x.json");
  } catch (const FormatError& e) {
    EXPECT_EQ(e.kind(), FormatError::Kind::Parse) << text;
    EXPECT_EQ(direct, e.what()) << text;
    return e.detail();
  }
  return "(no error)";
}

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// {"k":{"k":...1...}} with `levels` objects.
std::string nested_objects(std::size_t levels) {
  std::string s;
  for (std::size_t i = 0; i < levels; ++i) s += "{\"k\":";
  s += "1";
  for (std::size_t i = 0; i < levels; ++i) s += "}";
  return s;
}

}  // namespace

TEST(JsonParser, RewritesSortedAndIndented) {
  EXPECT_EQ(raw(R"({"b": 1, "a": [true, null, {"d": "x", "c": {}}], "e": []})"),
            "{\n"
            "  \"a\": [\n"
            "    true,\n"
            "    null,\n"
            "    {\n"
            "      \"c\": {},\n"
            "      \"d\": \"x\"\n"
            "    }\n"
            "  ],\n"
            "  \"b\": 1,\n"
            "  \"e\": []\n"
            "}");
  // Byte-wise order puts capitals first and compares UTF-8 bytes; the later duplicate wins and
  // keeps no trace of the earlier one.
  EXPECT_EQ(raw(R"({"é":1,"z":2,"Z":3,"a":{"k":1},"a":{"k":2}})"),
            "{\n  \"Z\": 3,\n  \"a\": {\n    \"k\": 2\n  },\n  \"z\": 2,\n  \"é\": 1\n}");
  EXPECT_EQ(raw(" false \n"), "false");
  EXPECT_EQ(raw(R"(["a\u00e9\n\"\/\\\t\u0001\ud83d\ude00"])"),
            "[\n  \"a\xC3\xA9\\n\\\"/\\\\\\t\\u0001\xF0\x9F\x98\x80\"\n]");
  // Small and large objects (sorted by different means) keep the last of equal keys alike.
  for (int keys : {3, 24, 25, 60}) {
    std::string text = "{";
    std::string expected = "{";
    for (int k = keys - 1; k >= 0; --k) {
      const std::string key = "\"k" + std::string(1, static_cast<char>('A' + k / 10)) + std::to_string(k % 10) + "\"";
      text += key + ":0," + key + ":" + std::to_string(k) + (k ? "," : "}");
    }
    for (int k = 0; k < keys; ++k) {
      expected += std::string(k ? "," : "") + "\n  \"k" + std::string(1, static_cast<char>('A' + k / 10)) +
                  std::to_string(k % 10) + "\": " + std::to_string(k);
    }
    EXPECT_EQ(raw(text), expected + "\n}") << keys;
  }
  // Keys that differ only in how they are escaped are the same key.
  EXPECT_EQ(raw(R"({"\u0061":1,"a":2})"), "{\n  \"a\": 2\n}");
}

// Strings are scanned a block of bytes at a time: what ends or interrupts one is found at
// every place in a block, and bytes above 0x7F are never taken for it.
TEST(JsonParser, FindsQuotesEscapesAndControlsAnywhereInALongString) {
  for (std::size_t at = 0; at < 40; ++at) {
    const std::string before = std::string(at, 'x');
    const std::string after = "y\xC3\xA9\xE2\x82\xAC" + std::string(at % 7, 'z');
    // A key written plainly and a key with an escape at the same place are one key.
    const std::string text = "{\"" + before + "\\u0041" + after + "\": [\"" + before + "\\t" + after + "\"], \"" +
                             before + "A" + after + "\": \"" + before + after + "\"}";
    EXPECT_EQ(raw(text), "{\n  \"" + before + "A" + after + "\": \"" + before + after + "\"\n}") << at;
    EXPECT_EQ(raw("[\"" + before + "\\\"" + after + "\"]"), "[\n  \"" + before + "\\\"" + after + "\"\n]") << at;
    EXPECT_EQ(error_of("\"" + before + "\t" + after + "\""),
              "Invalid JSON: control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                  std::to_string(at + 2))
        << at;
    EXPECT_EQ(error_of("\"" + before + after), "Invalid JSON: EOF while parsing a string at line 1 column " +
                                                   std::to_string(before.size() + after.size() + 1))
        << at;
  }
}

TEST(JsonParser, WritesNumbersInTheirNormalForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0", "0"},
      {"-0", "-0.0"},
      {"42", "42"},
      {"-17", "-17"},
      {"1.0", "1.0"},
      {"1e2", "100.0"},
      {"2.50", "2.5"},
      {"0.1", "0.1"},
      {"-1.5E-7", "-1.5e-7"},
      {"0.0001", "0.0001"},
      {"0.00001", "0.00001"},
      {"0.000001", "1e-6"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e16"},
      {"1e17", "1e17"},
      {"123456789.125e3", "123456789125.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000001",
       "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(raw(c.in), c.out) << c.in;
}

// Numbers written already in their normal form are copied; every other is converted and
// printed again. Numbers of every shape near the edges of that choice (digit counts, zeros
// after the point, final zeros, signs, exponents) come out as the conversion prints them.
TEST(JsonParser, CopiesOnlyNumbersAlreadyInNormalForm) {
  std::uint64_t state = 88172645463325252ULL;
  auto next = [&](unsigned n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<unsigned>(state % n);
  };
  auto digits = [&](unsigned count, bool leading) {
    std::string d;
    for (unsigned k = 0; k < count; ++k)
      d.push_back(static_cast<char>('0' + (k == 0 && leading ? 1 + next(9) : next(10))));
    return d;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string number = next(2) ? "-" : "";
    if (next(4) == 0)
      number += "0";
    else
      number += digits(1 + next(20), true);
    const unsigned shape = next(4);
    if (shape != 0) number += "." + std::string(next(3) == 0 ? next(7) : 0, '0') + digits(1 + next(18), false);
    if (shape == 3) number += std::string(next(2) ? "e" : "E") + (next(2) ? "-" : "") + std::to_string(next(30));
    std::string expected;
    std::size_t pos = 0;
    double value = 0;
    if (json::read_number(number, pos, value) == json::NumberKind::Integer)
      expected = number;
    else
      json::append_double(expected, value);
    ASSERT_EQ(raw(number), expected) << number;
  }
}

TEST(JsonParser, SizeAndDepth) {
  struct Case {
    const char* text;
    unsigned depth;
  } cases[] = {
      {"false", 0}, {"\"s\"", 0}, {"[]", 1}, {"{}", 1}, {"[1,[2]]", 2}, {R"({"a":[{"b":1}]})", 3}, {R"({"a":[{}]})", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text)["depth"], c.depth) << c.text;
  Json data = parse("  {\"a\": 1}\n");
  EXPECT_EQ(data["size_bytes"], 11);
  EXPECT_EQ(Json(parse_json("[]", "x.json")).dump(),
            R"({"format":"Json","data":{"raw":"[]","size_bytes":2,"depth":1}})");
}

TEST(JsonParser, NestingIsLimitedTo128Levels) {
  EXPECT_EQ(parse(nested(128))["depth"], 128);
  EXPECT_EQ(parse(nested_objects(128))["depth"], 128);
  EXPECT_EQ(error_of(nested(129)), "Invalid JSON: recursion limit exceeded at line 1 column 129");
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_EQ(error_of(nested(100000)), "Invalid JSON: recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(error_of(nested_objects(200)), "Invalid JSON: recursion limit exceeded at line 1 column 641");
}

TEST(JsonParser, ErrorsNameWhatAndWhere) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"{\"a\":1}\n{\"b\":2}\n", "trailing characters at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[1e999999999999999999999]", "number out of range at line 1 column 24"},
      {"NaN", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), std::string("Invalid JSON: ") + c.message) << c.text;
}

TEST(JsonParser, InvalidUtf8IsAnEncodingError) {
  for (bool direct : {false, true}) {
    try {
      std::string out;
      if (direct)
        json::append_parsed_json(out, "\"\xED\xA0\x80\"");
      else
        parse_json("\"\xED\xA0\x80\"", "x.json");
      ADD_FAILURE() << "expected an error";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), "encoding error: invalid utf-8 sequence of 1 bytes from index 1");
    }
  }
}

// The direct writer says from time to time how much of the text it is done with, and the
// caller may then destroy that part. Here it is overwritten, so a report that came too early
// shows as wrong output.
TEST(JsonParser, DirectWriterReadsNothingItReportedDoneWith) {
  std::string record = R"({"z": "\u00e9\"", "m": [1, 2.50, {"b": null, "a": true}], "a": "plain text here"})";
  std::string records = "[";
  for (int i = 0; i < 30000; ++i) records += (i ? ",\n" : "") + record;
  records += "]";
  const struct Case {
    std::string name;
    std::string text;
    std::size_t reported_at_least;  // how far the reports must reach
  } cases[] = {
      {"records in an array", records, records.size() - (2u << 20)},
      // "a" is written first but stands last: nothing of "b" may go while it is written.
      {"members written in the reverse of their order in the text",
       R"({"b": )" + records + R"(, "a": )" + records + "}", records.size() / 2},
      {"nested the same way", R"({"y": {"b": )" + records + R"(, "a": )" + records + R"(}, "x": [1]})", 0},
  };
  for (const auto& c : cases) {
    const std::string expected = serialised(parse_json(c.text, "x.json"));
    // Reports a megabyte apart, as a reply is written, and as often as the writer can.
    for (std::size_t step : {std::size_t{1} << 20, std::size_t{1}}) {
      std::string buffer = c.text;
      std::size_t reported = 0;
      std::string out;
      json::append_parsed_json(out, buffer,
                               {[&](std::size_t offset) {
                                  ASSERT_GE(offset, reported + step) << c.name;
                                  ASSERT_LE(offset, buffer.size()) << c.name;
                                  buffer.replace(reported, offset - reported, offset - reported, '#');
                                  reported = offset;
                                },
                                step});
      EXPECT_TRUE(out == expected) << c.name << " " << step;
      EXPECT_GE(reported, c.reported_at_least) << c.name << " " << step;
    }
  }
}

TEST(JsonNumberFormat, ShortestRoundTrip) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},         {1.0, "1.0"},         {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e21"},       {1.5e300, "1.5e300"}, {5e-324, "5e-324"},
      {123.456, "123.456"}, {-2.0, "-2.0"},
  };
  for (const auto& c : cases) {
    std::string out;
    json::append_double(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}
