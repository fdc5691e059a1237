#pragma once
#include <cmark-gfm.h>

#include <string>

namespace quiren::markdown {

enum class HeadingStyle {
  // Plain text with the slug as id; a trailing attribute block ("{#id .class}") is dropped.
  Anchored,
  // The heading's inline markup kept, no id: the look of a standalone page.
  Inline,
};

// Renders a parsed document as an HTML fragment in the reader's conventions (footnote,
// task-list and table-cell markup included).
std::string render_html(cmark_node* document, HeadingStyle headings);

// The text unchanged when it is valid UTF-8; otherwise each invalid sequence becomes U+FFFD.
std::string valid_utf8(std::string text);

}  // namespace quiren::markdown
