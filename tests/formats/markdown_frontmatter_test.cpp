/*
 * Checks how a metadata block at the top of a Markdown document is recognised, turned into JSON
 * and cut away from the text. One table-driven test sends whole documents through parse_markdown
 * and compares the serialized frontmatter member. The other calls split_frontmatter directly to
 * pin the exact byte where the body begins, then confirms that rendered HTML and contents leave
 * the block out.
 */
#include "formats/markdown_frontmatter.h"

#include <gtest/gtest.h>

#include "formats/parsers.h"

using namespace quiren;

namespace {

Json frontmatter_of(std::string_view doc) {
  return parse_markdown(doc, "a.md").data["frontmatter"];
}

struct FmCase {
  const char* name;
  const char* doc;
  // Matched character for character against dump(), so spacing and member order count. "null"
  // means no block was recognised; a recognised but empty block still gives an object, with null
  // title, null date and an empty list.
  const char* expected;  // JSON of the frontmatter member
};

TEST(MarkdownFrontmatter, ReadsTitleDateAndTags) {
  const FmCase cases[] = {
      {"none", "# Hi\n", "null"},
      {"unclosed", "---\ntitle: x\n", "null"},
      {"bom_blocks", "\xEF\xBB\xBF---\ntitle: x\n---\n", "null"},
      {"blank_lines_first", "\n\n  ---\ntitle: x\n---\n", R"({"title":"x","date":null,"tags":[]})"},
      {"empty_block", "---\n---\n", R"({"title":null,"date":null,"tags":[]})"},
      {"quoted_title", "---\ntitle: \"Hello\"\n---\n", R"({"title":"Hello","date":null,"tags":[]})"},
      {"empty_title", "---\ntitle:\n---\n", R"({"title":"","date":null,"tags":[]})"},
      {"capital_key_ignored", "---\nTitle: x\n---\n", R"({"title":null,"date":null,"tags":[]})"},
      {"later_title_wins", "---\ntitle: a\ntitle: 'b'\n---\n", R"({"title":"b","date":null,"tags":[]})"},
      {"date_kept_as_text", "---\ndate: 2024-13-99 \r\n---\n", R"({"title":null,"date":"2024-13-99","tags":[]})"},
      {"flow_tags", "---\ntags: [alpha, \"beta\", 'gamma',]\n---\n",
       R"({"title":null,"date":null,"tags":["alpha","beta","gamma"]})"},
      {"scalar_tags_ignored", "---\ntags: one\n---\n", R"({"title":null,"date":null,"tags":[]})"},
      {"block_tags_after_title", "---\ntitle: T\ntags:\n  - x\n  - \"y\"\n---\n",
       R"({"title":"T","date":null,"tags":["x","y"]})"},
      {"block_tags_before_title", "---\ntags:\n- x\n- y\ntitle: T\n---\n", R"({"title":"T","date":null,"tags":[]})"},
      {"block_tags_alone", "---\ntags:\n- x\n- y\n---\n", R"({"title":null,"date":null,"tags":[]})"},
      {"items_extend_flow_list", "---\ntags: [a]\n- b\n- \"\"\n---\n",
       R"({"title":null,"date":null,"tags":["a","b",""]})"},
      {"crlf", "---\r\ntitle: W\r\n---\r\nbody", R"({"title":"W","date":null,"tags":[]})"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each failing case by name.
  for (const auto& c : cases) EXPECT_EQ(frontmatter_of(c.doc).dump(), c.expected) << c.name;
}

TEST(MarkdownFrontmatter, BodyStartsRightAfterTheClosingHyphens) {
  // A closing line of four hyphens and a word ends the block; the rest is body text.
  auto split = markdown::split_frontmatter("---\ntitle: x\n----tail\nmore");
  // ASSERT leaves the test here, because the next line dereferences the optional.
  ASSERT_TRUE(split.block);
  // The block keeps the line break after the opening hyphens and drops the one before the closing
  // hyphens.
  EXPECT_EQ(*split.block, "\ntitle: x");
  EXPECT_EQ(split.body, "-tail\nmore");

  Json data = parse_markdown("---\ntitle: x\n---\n# Body\n", "a.md").data;
  EXPECT_EQ(data["html"], "<h1 id=\"body\">Body</h1>");
  EXPECT_EQ(data["toc"].size(), 1u);

  // Without a closing line the opening "---" renders as a thematic break.
  EXPECT_EQ(parse_markdown("---\ntext\n", "a.md").data["html"], "<hr />\n<p>text</p>\n");
  // Leading whitespace stays part of the body when there is no block.
  EXPECT_EQ(markdown::split_frontmatter("  para").body, "  para");
}

}  // namespace
