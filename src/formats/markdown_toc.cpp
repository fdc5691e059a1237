#include "formats/markdown_toc.h"

#include <cstring>

#include "formats/markdown_cmark.h"
#include "formats/markdown_html.h"
#include "formats/markdown_slug.h"

namespace quiren::markdown {

namespace {

TocEntry entry_for(cmark_node* heading) {
  TocEntry entry;
  entry.level = static_cast<unsigned>(cmark_node_get_heading_level(heading));
  entry.text = valid_utf8(heading_text(heading));
  entry.id = slugify(entry.text);
  return entry;
}

// Calls `found` for each heading of `root` in order; stops early when it returns false.
template <typename Found>
bool each_heading(cmark_node* root, Found found) {
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  bool whole = true;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* n = cmark_iter_get_node(it);
    auto type = cmark_node_get_type(n);
    if (type == CMARK_NODE_HEADING) {
      if (!found(n)) {
        whole = false;
        break;
      }
      cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
    } else if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE) {
      // Headings hold the only inlines we need; skip every paragraph's contents.
      cmark_iter_reset(it, cmark_node_parent(n), CMARK_EVENT_EXIT);
    } else if (!found(n)) {
      whole = false;
      break;
    }
  }
  cmark_iter_free(it);
  return whole;
}

// Where each line of a text starts, counting line ends as CommonMark does (LF, CR LF, CR).
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (text[i] == '\n' || text[i] == '\r') starts_.push_back(i + 1);
    }
  }
  // Lines `first` to `last`, 1-based and inclusive, with their line ends.
  std::string_view span(int first, int last) const {
    if (first < 1 || last < first || static_cast<std::size_t>(first) > starts_.size()) return {};
    std::size_t from = starts_[first - 1];
    std::size_t to = static_cast<std::size_t>(last) < starts_.size() ? starts_[last] : text_.size();
    return text_.substr(from, to - from);
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// Whether an inline extension could read these characters differently from plain CommonMark:
// strikethrough ("~"), maths ("$"), and bare web and mail addresses (":", "@", "www").
bool extension_may_apply(std::string_view source) {
  if (source.find_first_of("~$:@") != std::string_view::npos) return true;
  for (std::size_t i = 0; i + 3 <= source.size(); ++i)
    if ((source[i] | 0x20) == 'w' && (source[i + 1] | 0x20) == 'w' && (source[i + 2] | 0x20) == 'w') return true;
  return false;
}

// Without the extension a task item's box is the start of its first line's text: "- [ ] x"
// then "  ===" is the heading "[ ] x", and "- [ ]" then "  ===" the heading "[ ]". The readings
// agree only while the item's first line starts a paragraph (which, made a heading, is caught
// there).
bool task_item_may_differ(cmark_node* n) {
  if (!is_task_item(n)) return false;
  cmark_node* first = cmark_node_first_child(n);
  return first == nullptr || cmark_node_get_type(first) != CMARK_NODE_PARAGRAPH ||
         cmark_node_get_start_line(first) != cmark_node_get_start_line(n);
}

// The heading that `alone`, a heading's own lines read by themselves, is made of: containers of
// one child each down to one heading over all `lines`. Out of its containers a line can read as
// something else (a tab-indented line of a list item is code on its own), and then the heading
// found there, if any, is not the one in the document.
cmark_node* sole_heading(cmark_node* alone, int lines) {
  cmark_node* n = cmark_node_first_child(alone);
  while (n && !cmark_node_next(n) && cmark_node_get_type(n) != CMARK_NODE_HEADING) n = cmark_node_first_child(n);
  if (!n || cmark_node_next(n) || cmark_node_get_type(n) != CMARK_NODE_HEADING) return nullptr;
  return cmark_node_get_start_line(n) == 1 && cmark_node_get_end_line(n) == lines ? n : nullptr;
}

}  // namespace

void append_toc(cmark_node* plain, std::vector<TocEntry>& toc) {
  each_heading(plain, [&](cmark_node* n) {
    if (cmark_node_get_type(n) == CMARK_NODE_HEADING) toc.push_back(entry_for(n));
    return true;
  });
}

std::vector<TocEntry> build_toc(std::string_view body) {
  Document doc = parse_for_contents(body);
  std::vector<TocEntry> toc;
  append_toc(doc.get(), toc);
  return toc;
}

std::optional<std::vector<TocEntry>> toc_from_extended_tree(cmark_node* extended, std::string_view body,
                                                            bool rewritten) {
  // The tree's source lines are not the body's when the text was changed before parsing.
  if (rewritten) return std::nullopt;
  // A footnote definition that nothing refers to is dropped from the tree, yet its lines read
  // as a paragraph without extensions, and a paragraph can become a heading.
  if (body.find("[^") != std::string_view::npos) return std::nullopt;
  std::optional<Lines> lines;
  std::vector<TocEntry> toc;
  bool same = each_heading(extended, [&](cmark_node* n) {
    if (cmark_node_get_type(n) != CMARK_NODE_HEADING) {
      // A table's lines are a paragraph without extensions, which a following "===" or "---"
      // would make a heading.
      return !is_table(n) && cmark_node_get_type(n) != CMARK_NODE_FOOTNOTE_DEFINITION && !task_item_may_differ(n);
    }
    cmark_node* parent = cmark_node_parent(n);
    if (parent && is_task_item(parent) && cmark_node_first_child(parent) == n) return false;
    if (!lines) lines.emplace(body);
    std::string_view source = lines->span(cmark_node_get_start_line(n), cmark_node_get_end_line(n));
    if (source.empty()) return false;
    if (!extension_may_apply(source)) {
      toc.push_back(entry_for(n));
      return true;
    }
    // Read on its own, a heading loses the link definitions made elsewhere in the document.
    if (source.find('[') != std::string_view::npos) return false;
    Document alone = parse(source, Dialect::Core);
    cmark_node* h = sole_heading(alone.get(), cmark_node_get_end_line(n) - cmark_node_get_start_line(n) + 1);
    if (h == nullptr || cmark_node_get_heading_level(h) != cmark_node_get_heading_level(n)) return false;
    toc.push_back(entry_for(h));
    return true;
  });
  if (!same) return std::nullopt;
  return toc;
}

}  // namespace quiren::markdown
