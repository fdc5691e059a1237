#include "formats/markdown_toc.h"

#include "formats/markdown_cmark.h"
#include "formats/markdown_html.h"
#include "formats/markdown_slug.h"

namespace quiren::markdown {

std::vector<TocEntry> build_toc(std::string_view body) {
  Document doc = parse(body, Dialect::Core);
  std::vector<TocEntry> toc;
  cmark_iter* it = cmark_iter_new(doc.get());
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* n = cmark_iter_get_node(it);
    auto type = cmark_node_get_type(n);
    if (type == CMARK_NODE_HEADING) {
      TocEntry entry;
      entry.level = static_cast<unsigned>(cmark_node_get_heading_level(n));
      entry.text = valid_utf8(heading_text(n));
      entry.id = slugify(entry.text);
      toc.push_back(std::move(entry));
      cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
    } else if ((cmark_node_get_type(n) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE) {
      // Headings hold the only inlines we need; skip every paragraph's contents.
      cmark_iter_reset(it, cmark_node_parent(n), CMARK_EVENT_EXIT);
    }
  }
  cmark_iter_free(it);
  return toc;
}

}  // namespace quiren::markdown
