#include <gtest/gtest.h>

#include "formats/format_error.h"
#include "formats/parsers.h"

using namespace quiren;

namespace {

Json parse(std::string_view text) {
  return parse_yaml(text, "x.yaml").data;
}

std::string error_of(std::string_view text) {
  try {
    parse_yaml(text, "x.yaml");
  } catch (const FormatError& e) {
    EXPECT_EQ(e.kind(), FormatError::Kind::Parse) << text;
    return e.detail();
  }
  return "(no error)";
}

}  // namespace

TEST(YamlParser, KeepsTheTextAndCountsDocuments) {
  struct Case {
    const char* text;
    unsigned documents;
  } cases[] = {
      {"a: 1\n", 1},
      {"---\na: 1\n", 1},
      {"---\na: 1\n---\nb: 2\n", 2},
      {"---\na: 1\n--- \nb: [\n", 2},  // only the first document is checked
      // The first document is the one the reader finds: a comment, a directive or an empty
      // document before it does not make a sound file fail.
      {"# just a header\n---\nkey: value # trailing\n\n\n---\n- x\n---\n- y\n", 3},
      {"%YAML 1.1\n---\na: 1\n---\nb: 2\n", 2},
      {"---\n---\nb: 2\n", 2},
      {"a: |\n  --- not a marker\n", 1},
      {"---\r\na: 1\r\n---\r\nb\r\n", 2},
  };
  for (const auto& c : cases) {
    Json data = parse(c.text);
    EXPECT_EQ(data["raw"], c.text);
    EXPECT_EQ(data["documents"], c.documents) << c.text;
  }
  EXPECT_EQ(Json(parse_yaml("k: v", "x.yml")).dump(), R"({"format":"Yaml","data":{"raw":"k: v","documents":1}})");
}

TEST(YamlParser, RejectsWhatIsNotOneDocument) {
  EXPECT_EQ(error_of(""), "Invalid YAML: EOF while parsing a value");
  EXPECT_EQ(error_of("# only a comment\n\n"), "Invalid YAML: EOF while parsing a value");
  // Content before the first "---" is a document of its own, so these hold two sound documents
  // (they were once counted as one and refused as two).
  EXPECT_EQ(parse("a: 1\n---\nb: 2\n")["documents"], 2);
  EXPECT_EQ(parse("a: 1\n---\n")["documents"], 2);
  EXPECT_EQ(parse("a: 1\n...\n---\nb: 2\n")["documents"], 2);
}

TEST(YamlParser, ReportsTheReadersDescription) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a: b: c\n", "mapping values are not allowed in this context at line 1 column 5"},
      {"key: [1, 2\n",
       "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 6"},
      {"a: *missing\n", "unknown anchor at line 1 column 4"},
      {"a: \"open\n",
       "found unexpected end of stream at line 2 column 1, while scanning a quoted scalar at line 1 column 4"},
      {"\tkey: value\n",
       "found character that cannot start any token at line 1 column 1, while scanning for the next token"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), std::string("Invalid YAML: ") + c.message) << c.text;
  // With several documents the first one is still checked.
  EXPECT_EQ(error_of("---\na: [\n---\nb: 2\n").substr(0, 22), "Invalid YAML: did not ");
}

TEST(YamlParser, HostileInputIsCheckedWithoutBlowingUp) {
  // Nine levels of tenfold aliases would expand to a billion nodes; they are checked, not expanded.
  std::string bomb = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    std::string prev(1, static_cast<char>(c - 1));
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int k = 0; k < 9; ++k) bomb += (k ? ",*" : "*") + prev;
    bomb += "]\n";
  }
  EXPECT_EQ(parse(bomb)["documents"], 1);

  // Nesting is bounded, so a flood of brackets is refused quickly rather than scanned for minutes.
  EXPECT_EQ(parse(std::string(128, '[') + std::string(128, ']'))["documents"], 1);
  EXPECT_EQ(error_of(std::string(100000, '[') + std::string(100000, ']')),
            "Invalid YAML: recursion limit exceeded at line 1 column 129");
  std::string block;
  for (int i = 0; i < 130; ++i) block += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
  EXPECT_EQ(error_of(block), "Invalid YAML: recursion limit exceeded at line 129 column 129");
}

TEST(YamlParser, InvalidUtf8IsAnEncodingError) {
  try {
    parse_yaml("a: \xF0\x9F", "x.yaml");
    FAIL() << "expected an error";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "encoding error: incomplete utf-8 byte sequence from index 3");
  }
}
