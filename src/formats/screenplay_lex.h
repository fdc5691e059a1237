#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quiren {

// The screenplay's text with every closed /* boneyard */ cut out, across lines. An unclosed
// "/*" stays as text: hiding the whole rest of a script for one stray mark would lose more
// than it hides. A leading byte-order mark is dropped.
std::string remove_boneyard(std::string_view text);

// The text's lines without their line ends ("\n", or "\r\n").
std::vector<std::string_view> screenplay_lines(std::string_view text);

// A blank line separates paragraphs; a line of exactly two spaces is the writer's way of keeping
// an empty line inside one (in dialogue, say), so it is not blank.
bool is_blank_line(std::string_view line);
bool is_kept_empty_line(std::string_view line);

}  // namespace quiren
