#pragma once
#include <cmark-gfm.h>

#include <memory>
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

class HtmlRenderer;

// The same fragment for a document read in pieces (see markdown_pieces.h): add each piece's
// top-level nodes in order, without the heading that the next piece repeats, and its footnote
// definitions (which close the whole document) as notes.
class HtmlWriter {
 public:
  explicit HtmlWriter(HeadingStyle headings);
  ~HtmlWriter();
  HtmlWriter(const HtmlWriter&) = delete;
  HtmlWriter& operator=(const HtmlWriter&) = delete;

  // Writes `node` and everything under it. A piece numbers its footnotes from 1; the numbers
  // of the pieces before it (`footnote_offset`) make them the document's.
  void add(cmark_node* node, int footnote_offset);
  // Writes a footnote definition; the notes follow everything added, in the order given.
  void add_note(cmark_node* definition, int footnote_offset);
  std::string finish();

 private:
  std::unique_ptr<HtmlRenderer> renderer_;
};

// The text unchanged when it is valid UTF-8; otherwise each invalid sequence becomes U+FFFD.
std::string valid_utf8(std::string text);

}  // namespace quiren::markdown
