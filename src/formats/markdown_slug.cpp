/*
 * Builds a heading's anchor id in one pass over the lower-cased text, copying each kept character
 * as its whole byte sequence.
 */
#include "formats/markdown_slug.h"

#include "util/text.h"
#include "util/utf8.h"

namespace quiren::markdown {

std::string slugify(std::string_view heading_text) {
  std::string lower = text::to_lower(heading_text);
  std::string slug;
  slug.reserve(lower.size());
  bool pending_dash = false;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    std::size_t start = pos;
    char32_t c = utf8::next_code_point(lower, pos);
    bool keep = c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
                         : (text::is_alphabetic(c) || text::is_numeric(c));
    if (!keep) {
      // The dash waits until another kept character follows, so "Hi, you!" gives "hi-you" and the
      // final "!" leaves nothing.
      pending_dash = !slug.empty();
      continue;
    }
    if (pending_dash) slug += '-';
    pending_dash = false;
    slug.append(lower, start, pos - start);
  }
  return slug;
}

}  // namespace quiren::markdown
