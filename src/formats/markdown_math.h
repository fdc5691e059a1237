#pragma once
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstddef>
#include <optional>
#include <string_view>

// TeX between dollar signs, recognised while cmark-gfm reads inline text, so that the TeX stays
// exactly as written (no backslash escapes taken, no emphasis inside) and never inside code.
namespace quiren::markdown {

struct MathSpan {
  std::size_t length;  // bytes consumed from the opening "$", closing delimiter included
  std::string_view tex;
  bool display;
};

// The formula that opens at text[pos] (a "$"), if any. "$$…$$" is display maths; "$…$" is
// inline maths when the opening "$" is not followed by white space, the closing one not
// preceded by white space and not followed by a digit, so "$5 and $10" stays text. A backslash
// escapes the character after it inside the formula ("\$" is a literal dollar in TeX).
std::optional<MathSpan> scan_math(std::string_view text, std::size_t pos);

// The inline extension to attach to a parser; it makes inline-code nodes marked as maths.
cmark_syntax_extension* math_extension();

bool is_math(cmark_node* n);
bool is_display_math(cmark_node* n);

}  // namespace quiren::markdown
