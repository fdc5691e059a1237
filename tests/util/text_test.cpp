/*
 * Checks that case mapping, character classes, trimming and line counting follow Unicode rules
 * rather than ASCII ones.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace t = quiren::text;

TEST(TextCase, FullUnicodeCaseMapping) {
  // The result can be longer than the input in characters, so mapping one character to one is not
  // enough.
  EXPECT_EQ(t::to_upper("straße"), "STRASSE");
  EXPECT_EQ(t::to_upper("int. café – night"), "INT. CAFÉ – NIGHT");
  EXPECT_EQ(t::to_lower("README.MD"), "readme.md");
  EXPECT_EQ(t::to_lower("ÀÉÎ"), "àéî");
  // The same capital gives σ at the start and ς at the end of the word.
  EXPECT_EQ(t::to_lower("ΣΑΣ"), "σας");  // final sigma by context
}

TEST(TextClasses, FollowUnicodeProperties) {
  EXPECT_TRUE(t::is_alphabetic(U'é'));
  EXPECT_TRUE(t::is_alphabetic(U'漢'));
  EXPECT_FALSE(t::is_alphabetic(U'1'));
  EXPECT_TRUE(t::is_numeric(U'٣'));  // Arabic-Indic digit
  EXPECT_TRUE(t::is_numeric(U'½'));
  EXPECT_FALSE(t::is_numeric(U'a'));
  EXPECT_TRUE(t::is_whitespace(U'\u00A0'));
  EXPECT_TRUE(t::is_whitespace(U'\u3000'));
  // The byte-order mark is not white space in Unicode, so trim keeps it as well.
  EXPECT_FALSE(t::is_whitespace(U'\uFEFF'));
}

TEST(TextTrim, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(t::trim("  \t a b \n"), "a b");
  EXPECT_EQ(t::trim("\u3000x\u00A0"), "x");
  EXPECT_EQ(t::trim_start("  x "), "x ");
  EXPECT_EQ(t::trim_end("  x "), "  x");
  EXPECT_EQ(t::trim("\uFEFFx"), "\uFEFFx");
  EXPECT_EQ(t::trim("   "), "");
}

TEST(TextLineCount, CountsLineFeedsPlusUnterminatedTail) {
  struct {
    // "a\r\nb" has one line feed plus the tail "b", giving 2; a lone carriage return ends no line.
    const char* text;
    std::size_t lines;
  } cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\n\n", 2}, {"a\r\nb", 2}, {"a\rb", 1}, {"\n", 1}};
  for (auto& c : cases) EXPECT_EQ(t::line_count(c.text), c.lines) << '"' << c.text << '"';
}
