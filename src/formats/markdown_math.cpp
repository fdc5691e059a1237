#include "formats/markdown_math.h"

#include <cmark-gfm/chunk.h>
#include <cmark-gfm/parser.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace quiren::markdown {

namespace {

// The user data of a display formula's node; inline formulas carry none.
char display_tag;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool all_blank(std::string_view s) {
  for (char c : s)
    if (!is_blank(c)) return false;
  return true;
}

cmark_node* match(cmark_syntax_extension* self, cmark_parser* parser, cmark_node*, unsigned char character,
                  cmark_inline_parser* inline_parser) {
  if (character != '$') return nullptr;
  const cmark_chunk* chunk = cmark_inline_parser_get_chunk(inline_parser);
  std::string_view text(reinterpret_cast<const char*>(chunk->data), static_cast<std::size_t>(chunk->len));
  auto pos = static_cast<std::size_t>(cmark_inline_parser_get_offset(inline_parser));
  auto span = scan_math(text, pos);
  cmark_node* node = nullptr;
  if (span) {
    // From the parser's allocator: a tree only takes in nodes of its own.
    node = cmark_node_new_with_mem_and_ext(CMARK_NODE_CODE, parser->mem, self);
    cmark_node_set_literal(node, std::string(span->tex).c_str());
    if (span->display) cmark_node_set_user_data(node, &display_tag);
  } else if (text.substr(pos, 2) == "$$") {
    // An unclosed "$$" is two literal dollars, not a "$" that opens inline maths.
    node = cmark_node_new_with_mem(CMARK_NODE_TEXT, parser->mem);
    cmark_node_set_literal(node, "$$");
    span = MathSpan{2, {}, false};
  } else {
    return nullptr;
  }
  cmark_inline_parser_set_offset(inline_parser, static_cast<int>(pos + span->length));
  return node;
}

}  // namespace

std::optional<MathSpan> scan_math(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '$') return std::nullopt;
  if (text.substr(pos, 2) == "$$") {
    // Stopping at j + 1 keeps the two-character test inside the text. In "$$a\$$$" the backslash
    // skips the third dollar, so tex is "a\$" and length 7.
    for (std::size_t j = pos + 2; j + 1 < text.size(); ++j) {
      if (text[j] == '\\') {
        ++j;
      } else if (text[j] == '$' && text[j + 1] == '$') {
        std::string_view tex = text.substr(pos + 2, j - pos - 2);
        // An empty string counts as blank, so "$$$$" is no formula either.
        if (all_blank(tex)) return std::nullopt;
        return MathSpan{j + 2 - pos, tex, true};
      }
    }
    return std::nullopt;
  }
  if (pos + 1 >= text.size() || is_blank(text[pos + 1])) return std::nullopt;
  for (std::size_t j = pos + 1; j < text.size(); ++j) {
    if (text[j] == '\\') {
      ++j;
    } else if (text[j] == '$') {
      // Only the next dollar can close: in "$5 and $10 or $x$" the first two stay money and
      // the last pair is still a formula.
      bool digit_after = j + 1 < text.size() && text[j + 1] >= '0' && text[j + 1] <= '9';
      // The character after the opening "$" is neither blank nor a dollar by now, so j - 1 lies
      // inside the formula and tex is never empty.
      if (is_blank(text[j - 1]) || digit_after) return std::nullopt;
      return MathSpan{j + 1 - pos, text.substr(pos + 1, j - pos - 1), false};
    }
  }
  return std::nullopt;
}

cmark_syntax_extension* math_extension() {
  static cmark_syntax_extension* extension = nullptr;
  static std::once_flag once;
  // Callers share one pointer, even when threads race here; is_math depends on that identity.
  std::call_once(once, [] {
    extension = cmark_syntax_extension_new("quiren-math");
    // cmark-gfm's list of trigger characters holds each character in a pointer.
    void* dollar = reinterpret_cast<void*>(static_cast<std::uintptr_t>('$'));  // NOLINT(performance-no-int-to-ptr)
    cmark_llist* chars = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr, dollar);
    cmark_syntax_extension_set_special_inline_chars(extension, chars);
    cmark_syntax_extension_set_match_inline_func(extension, match);
  });
  return extension;
}

bool is_math(cmark_node* n) {
  return cmark_node_get_type(n) == CMARK_NODE_CODE && cmark_node_get_syntax_extension(n) == math_extension();
}

bool is_display_math(cmark_node* n) {
  return is_math(n) && cmark_node_get_user_data(n) == &display_tag;
}

}  // namespace quiren::markdown
