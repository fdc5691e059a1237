#include "formats/markdown_table_cap.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/markdown_cmark.h"
#include "formats/parsers.h"

using namespace quiren;

namespace {

std::string row(std::size_t cells, char fill) {
  std::string s = "|";
  for (std::size_t i = 0; i < cells; ++i) (s += fill) += '|';
  return s + "\n";
}

std::string table(std::size_t columns) {
  return row(columns, 'a') + row(columns, '-') + row(columns, 'b');
}

bool has_table(const std::string& text) {
  markdown::Document doc = markdown::parse(text, markdown::Dialect::Gfm);
  for (cmark_node* n = cmark_node_first_child(doc.get()); n; n = cmark_node_next(n))
    if (markdown::is_table(n)) return true;
  return false;
}

// The table extension's work on a row grows with the square of its cells: beyond the cap a
// row never reaches it and reads as text, its pipes kept.
TEST(MarkdownTableCap, TablesUpToTheCapStayTablesWiderOnesReadAsText) {
  EXPECT_TRUE(has_table(table(3)));
  EXPECT_TRUE(has_table(table(markdown::kMaxTableColumns)));
  EXPECT_FALSE(has_table(table(markdown::kMaxTableColumns + 1)));
  EXPECT_FALSE(has_table(table(20000)));

  // A narrow table followed by one very wide row: the table stays, the row no longer joins it.
  std::string mixed = "|a|b|\n|-|-|\n|1|2|\n" + row(20000, 'x') + "\n|c|d|\n|-|-|\n";
  EXPECT_TRUE(has_table(mixed));
  std::string html = parse_markdown(mixed, "t.md").data["html"];
  EXPECT_NE(html.find("|x|x|x|"), std::string::npos);  // shown as text, pipes and all
  EXPECT_EQ(html.find("<td>x</td>"), std::string::npos);
}

TEST(MarkdownTableCap, EscapesOnlyWideLinesOutsideFences) {
  const std::string wide = row(markdown::kMaxTableColumns + 1, 'a');
  const std::string narrow = row(markdown::kMaxTableColumns, 'a');
  EXPECT_FALSE(markdown::cap_table_columns("plain text\n" + narrow).has_value());
  // Already escaped pipes do not count, and stay as they are.
  std::string escaped;
  for (std::size_t i = 0; i < 3000; ++i) escaped += "\\|";
  EXPECT_FALSE(markdown::cap_table_columns(escaped).has_value());

  auto capped = markdown::cap_table_columns("before\n" + wide + "after|x\n");
  ASSERT_TRUE(capped.has_value());
  std::string expected_wide;
  for (char c : wide) {
    if (c == '|') expected_wide += '\\';
    expected_wide += c;
  }
  EXPECT_EQ(*capped, "before\n" + expected_wide + "after|x\n");

  // Inside a fenced code block nothing changes; after its closing fence the cap applies again.
  for (const char* fence : {"```", "~~~~"}) {
    std::string code = std::string(fence) + "\n" + wide + fence + "\n";
    EXPECT_FALSE(markdown::cap_table_columns(code).has_value()) << fence;
    auto after = markdown::cap_table_columns(code + wide);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, code + expected_wide);
  }
  // A shorter or different fence does not close the block.
  EXPECT_FALSE(markdown::cap_table_columns("````\n```\n~~~~\n" + wide).has_value());
}

}  // namespace
