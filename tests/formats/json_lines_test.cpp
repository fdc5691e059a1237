#include "formats/json_lines.h"

#include <gtest/gtest.h>

#include "formats/format_error.h"
#include "formats/json_file_order.h"
#include "formats/json_index.h"
#include "formats/json_writer.h"
#include "formats/parsers.h"

using namespace quiren;
using json::KeyOrder;
using json::LineIndex;
using json::LineKind;

namespace {

std::string joined_layout(const LineIndex& index) {
  std::string out;
  for (std::uint32_t i = 0; i < index.line_count(); ++i) {
    if (i) out.push_back('\n');
    out += index.layout_line(i);
  }
  return out;
}

std::string kinds_of(const LineIndex& index) {
  static const char letters[] = "sOAoaC";
  std::string out;
  for (std::uint32_t i = 0; i < index.line_count(); ++i) out.push_back(letters[static_cast<int>(index.kind(i))]);
  return out;
}

}  // namespace

// Every line, written again from the index, is the line the whole-document writers print: the
// windowed view shows exactly the text the small-file view shows, in either order.
TEST(JsonLines, LinesAreTheWritersLinesInBothOrders) {
  const char* docs[] = {
      R"({"b":1,"a":2})",
      R"({"k":1,"j":0,"k":2})",
      R"({"z":{"y":[3,{"x":true,"w":null}],"v":{}},"u":[]})",
      "{\"\xC3\xA9t\xC3\xA9\":\"\xE2\x9C\x93\",\"\\u00e0\":\"a\\tb\"}",
      "[123456789012345678901234567890, 1.50, -0.0e+10, 1E300, 2.5e-7]",
      " \n 42 \n",
      "\"s\"",
      "{ }",
      "[[[]], {\"a\": [{}]}]",
      // Braces, brackets, quotes and line-end escapes inside strings and keys are text.
      R"({"{\"k\"": "}]\n[{", "x\\": "\\\"", "nl": "a\r\nb\u0001"})",
      "[\n\n  1 ,\t2\r\n]",
  };
  for (const char* doc : docs) {
    for (KeyOrder order : {KeyOrder::Sorted, KeyOrder::File}) {
      LineIndex index(doc, order);
      const std::string expected =
          order == KeyOrder::Sorted ? json::write_sorted(doc, json::index_document(doc)) : json::write_file_order(doc);
      EXPECT_EQ(joined_layout(index), expected) << doc << (order == KeyOrder::Sorted ? " sorted" : " file");
    }
  }
}

TEST(JsonLines, KindsDepthsBlocksAndKeys) {
  struct Case {
    const char* text;
    KeyOrder order;
    const char* kinds;  // s scalar, O/A open object/array, o/a empty, C close
    std::vector<unsigned> depths;
  } cases[] = {
      {R"({"b":[1,{}],"a":{"c":null}})", KeyOrder::Sorted, "OOsCAsoCC", {0, 1, 2, 1, 1, 2, 2, 1, 0}},
      {R"({"b":[1,{}],"a":{"c":null}})", KeyOrder::File, "OAsoCOsCC", {0, 1, 2, 2, 1, 1, 2, 1, 0}},
      {"[]", KeyOrder::Sorted, "a", {0}},
      {"true", KeyOrder::File, "s", {0}},
  };
  for (const auto& c : cases) {
    LineIndex index(c.text, c.order);
    EXPECT_EQ(kinds_of(index), c.kinds) << c.text;
    std::vector<unsigned> depths;
    for (std::uint32_t i = 0; i < index.line_count(); ++i) depths.push_back(index.depth_of(i));
    EXPECT_EQ(depths, c.depths) << c.text;
  }

  LineIndex index(R"({"b":[1,{}],"a":{"c":null}})", KeyOrder::Sorted);
  // Blocks and their closing lines point at each other; sizes count members and elements.
  EXPECT_EQ(index.partner(0), 8u);
  EXPECT_EQ(index.partner(8), 0u);
  EXPECT_EQ(index.partner(1), 3u);
  EXPECT_EQ(index.partner(4), 7u);
  EXPECT_EQ(index.children(0), 2u);
  EXPECT_EQ(index.children(4), 2u);
  EXPECT_EQ(index.children(6), 0u);
  std::string key;
  EXPECT_TRUE(index.key(1, key));
  EXPECT_EQ(key, "a");
  EXPECT_FALSE(index.key(5, key));  // an element has a position, not a name
  EXPECT_TRUE(index.in_array(6));
  EXPECT_EQ(index.position(6), 1u);
  EXPECT_EQ(index.text(4), R"("b": [)");
  EXPECT_EQ(index.text(7), "]");
  EXPECT_EQ(index.value_text(2), "null");
}

TEST(JsonLines, AOneLineHugeArrayBecomesOneLineAnElement) {
  std::string doc = "[";
  for (int i = 0; i < 200000; ++i) doc += (i ? "," : "") + std::string("{\"v\":") + std::to_string(i) + "}";
  doc += "]";
  LineIndex index(doc, KeyOrder::File);
  ASSERT_EQ(index.line_count(), 2u + 200000u * 3u);
  EXPECT_EQ(index.partner(0), index.line_count() - 1);
  EXPECT_EQ(index.children(0), 200000u);
  const std::uint32_t last_value = index.line_count() - 3;
  EXPECT_EQ(index.text(last_value), R"("v": 199999)");
  EXPECT_EQ(index.position(last_value - 1), 199999u);
  EXPECT_EQ(index.enclosing(last_value), (std::vector<std::uint32_t>{0, last_value - 1}));
}

TEST(JsonLines, InvalidTextGetsTheParsersError) {
  const char* bad[] = {"{\"a\":1,}", "[1 2]", "", "{\"a\":\"\xff\"}", "[\"unterminated", "{} x"};
  for (const char* text : bad) {
    std::string parser_error;
    try {
      parse_json(text, "x.json");
      ADD_FAILURE() << "accepted " << text;
    } catch (const FormatError& e) {
      parser_error = e.what();
    }
    for (KeyOrder order : {KeyOrder::Sorted, KeyOrder::File}) {
      try {
        LineIndex index(text, order);
        ADD_FAILURE() << "laid out " << text;
      } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), parser_error) << text;
      }
    }
  }
}

TEST(JsonLines, FoldingShowsSummariesOfClosedBlocks) {
  // Lines (sorted): 0 {  1 "a": {  2 "b": {  3 "c": 1  4 }  5 }  6 "e": []  7 }
  LineIndex index(R"({"a":{"b":{"c":1}},"e":[]})", KeyOrder::Sorted);
  struct Case {
    json::Folding folding;
    std::vector<std::uint32_t> shown;  // line × 2 + part
  } cases[] = {
      // The two outer levels open; "b" (depth 2) shows its summary only; "e" is open and empty.
      {{false, {}}, {0, 2, 4, 10, 12, 13, 14}},
      {{true, {}}, {0, 2, 4, 6, 8, 10, 12, 13, 14}},
      {{false, {{1, false}, {6, false}}}, {0, 2, 12, 14}},
      {{false, {{2, true}}}, {0, 2, 4, 6, 8, 10, 12, 13, 14}},
      {{true, {{0, false}}}, {0}},
  };
  for (const auto& c : cases) EXPECT_EQ(json::shown_lines(index, c.folding), c.shown);
}

TEST(JsonLines, PathsAndValuesOfLines) {
  LineIndex index(R"({"a":[10,{"b c":{"d":true}}],"a2":"x","dup":1,"dup":2})", KeyOrder::File);
  struct Case {
    std::uint32_t line;
    const char* path;  // names and [positions]
    const char* value;
  } cases[] = {
      {2, "a[0]", "10"},
      {5, "a[1]b c.d", "true"},
      {4, "a[1]b c", "{\n  \"d\": true\n}"},
      {6, "a[1]b c", "{\n  \"d\": true\n}"},  // a closing line belongs to its block
      {1, "a", "[\n  10,\n  {\n    \"b c\": {\n      \"d\": true\n    }\n  }\n]"},
      {11, "dup", "2"},
  };
  for (const auto& c : cases) {
    std::string path;
    for (const auto& s : index.path_of_line(c.line)) {
      if (s.is_index)
        path += "[" + std::to_string(s.index) + "]";
      else
        path += (path.empty() || path.back() == ']' ? "" : ".") + s.name;
    }
    EXPECT_EQ(path, c.path) << c.line;
    bool cut = true;
    EXPECT_EQ(index.value_of_line(c.line, 1 << 20, cut), c.value) << c.line;
    EXPECT_FALSE(cut);
  }
  using S = LineIndex::Segment;
  EXPECT_EQ(index.line_of_path({{false, 0, "a"}, {true, 1, {}}, {false, 0, "b c"}, {false, 0, "d"}}), 5);
  EXPECT_EQ(index.line_of_path({S{false, 0, "dup"}}), 10);  // the first of equal names
  EXPECT_EQ(index.line_of_path({S{false, 0, "a"}, S{true, 2, {}}}), -1);
  EXPECT_EQ(index.line_of_path({S{true, 0, {}}}), -1);  // the root is an object
  EXPECT_EQ(index.line_of_path({}), 0);
  bool cut = false;
  EXPECT_EQ(index.value_of_line(1, 4, cut).substr(0, 1), "[");
  EXPECT_TRUE(cut);
}
