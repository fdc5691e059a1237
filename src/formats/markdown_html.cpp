#include "formats/markdown_html.h"

#include <cmark-gfm/node.h>

#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/markdown_cmark.h"
#include "formats/markdown_math.h"
#include "formats/markdown_slug.h"
#include "util/html_escape.h"
#include "util/text.h"
#include "util/utf8.h"

namespace quiren::markdown {

namespace {

cmark_node_type type_of(const cmark_node* n) {
  return static_cast<cmark_node_type>(n->type);
}

// A node's text straight from the tree. The library's accessor makes a C string of it, one
// allocation and copy per text node; what it gives ends at the first NUL byte, and so does this.
std::string_view chunk_text(const cmark_chunk& c) {
  if (c.data == nullptr) return {};
  std::string_view s(reinterpret_cast<const char*>(c.data), static_cast<std::size_t>(c.len));
  const void* nul = std::memchr(s.data(), 0, s.size());
  return nul ? s.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - s.data())) : s;
}

std::string_view literal(cmark_node* n) {
  switch (type_of(n)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
      return chunk_text(n->as.literal);
    case CMARK_NODE_CODE_BLOCK:
      return chunk_text(n->as.code.literal);
    default: {
      const char* s = cmark_node_get_literal(n);
      return s ? std::string_view(s) : std::string_view();
    }
  }
}

// URLs keep the characters that are safe in an href and percent-encode the rest (spaces,
// quotes, angle brackets, non-ASCII bytes), so no URL can break out of its attribute.
void escape_href(std::string& out, std::string_view url) {
  static constexpr std::string_view kSafe = "-_.!~*'();/?:@=+$,%#[]";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '&') {
      out += "&amp;";
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kSafe.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// Length of a trailing heading-attribute block ("{#id .class}" and trailing blanks) at the
// end of `s`, or 0 when `s` does not end in one.
std::size_t attribute_block_length(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
  if (end == 0 || s[end - 1] != '}') return 0;
  auto open = s.rfind('{', end - 1);
  if (open == std::string_view::npos) return 0;
  return s.size() - open;
}

}  // namespace

class HtmlRenderer {
 public:
  explicit HtmlRenderer(HeadingStyle headings) : headings_(headings) {}

  // Writes `root` and its subtree: the order of cmark's iterator (a node whose children are
  // skipped gets no exit), walked along the tree's own links.
  void walk(cmark_node* root, int footnote_offset) {
    footnote_offset_ = footnote_offset;
    cmark_node* n = root;
    for (;;) {
      if (!enter(n)) {
        if (cmark_node* child = n->first_child) {
          n = child;
          continue;
        }
        exit(n);
      }
      for (;;) {
        if (n == root) return;
        if (cmark_node* next = n->next) {
          n = next;
          break;
        }
        n = n->parent;
        exit(n);
      }
    }
  }

  // Switches between the text and the notes written after it.
  void notes(bool on) {
    if (on == in_notes_) return;
    std::swap(out_, notes_);
    std::swap(heading_end_, notes_heading_end_);
    in_notes_ = on;
  }

  std::string take() {
    notes(false);
    if (!notes_.empty()) {
      if (notes_cr_) cr();
      out_ += notes_;
      notes_.clear();
    }
    return std::move(out_);
  }

 private:
  void cr() {
    // The notes' first line break depends on how the text before them ends: decided at the end.
    if (in_notes_ && out_.empty()) {
      notes_cr_ = true;
      return;
    }
    // An anchored heading is never followed by a line break of ours.
    if (!out_.empty() && out_.back() != '\n' && out_.size() != heading_end_) out_ += '\n';
  }

  // A paragraph holding display formulas and nothing else but blanks and line breaks.
  static bool display_math_only(cmark_node* paragraph) {
    bool any = false;
    for (cmark_node* c = cmark_node_first_child(paragraph); c; c = cmark_node_next(c)) {
      auto type = cmark_node_get_type(c);
      if (is_display_math(c)) {
        any = true;
      } else if (type == CMARK_NODE_TEXT) {
        if (!text::trim(literal(c)).empty()) return false;
      } else if (type != CMARK_NODE_SOFTBREAK && type != CMARK_NODE_LINEBREAK) {
        return false;
      }
    }
    return any;
  }

  static bool in_tight_list(cmark_node* paragraph) {
    cmark_node* parent = paragraph->parent;
    cmark_node* grand = parent ? parent->parent : nullptr;
    return grand && type_of(grand) == CMARK_NODE_LIST && grand->as.list.tight;
  }

  // Returns true when the node has been written whole and its children must be skipped.
  bool enter(cmark_node* n) {
    switch (type_of(n)) {
      case CMARK_NODE_DOCUMENT:
        return false;
      case CMARK_NODE_BLOCK_QUOTE:
        cr();
        out_ += "<blockquote>\n";
        return false;
      case CMARK_NODE_LIST:
        cr();
        if (cmark_node_get_list_type(n) == CMARK_ORDERED_LIST) {
          int start = cmark_node_get_list_start(n);
          if (start == 1)
            out_ += "<ol>\n";
          else
            out_ += "<ol start=\"" + std::to_string(start) + "\">\n";
        } else {
          out_ += "<ul>\n";
        }
        return false;
      case CMARK_NODE_ITEM:
        cr();
        out_ += "<li>";
        // The checkbox sits directly in the item, before its text, so the stylesheet can tell
        // task items from ordinary ones.
        if (is_task_item(n))
          out_ += task_item_checked(n) ? "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n"
                                       : "<input disabled=\"\" type=\"checkbox\"/>\n";
        return false;
      case CMARK_NODE_CODE_BLOCK: {
        cr();
        std::string_view info = chunk_text(n->as.code.info);
        std::size_t word = 0;
        while (word < info.size() && info[word] != ' ' && info[word] != '\t') ++word;
        if (info.substr(0, word) == "math") {
          std::string_view tex = literal(n);
          if (tex.ends_with('\n')) tex.remove_suffix(1);
          out_ += "<div class=\"math display\">";
          html::append_text(out_, tex);
          out_ += "</div>\n";
          return true;
        }
        out_ += "<pre><code";
        if (word > 0) {
          out_ += " class=\"language-";
          html::append_attribute(out_, info.substr(0, word));
          out_ += '"';
        }
        out_ += '>';
        html::append_text(out_, literal(n));
        out_ += "</code></pre>\n";
        return true;
      }
      case CMARK_NODE_HTML_BLOCK:
        cr();
        out_ += literal(n);
        cr();
        return true;
      case CMARK_NODE_PARAGRAPH:
        if (display_math_only(n)) {
          // A formula standing alone is a block of its own: a <div> may not sit in a <p>.
          cr();
          for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
            if (!is_display_math(c)) continue;
            out_ += "<div class=\"math display\">";
            html::append_text(out_, literal(c));
            out_ += "</div>\n";
          }
          return true;
        }
        if (!in_tight_list(n)) {
          cr();
          out_ += "<p>";
        }
        return false;
      case CMARK_NODE_HEADING:
        return heading(n);
      case CMARK_NODE_THEMATIC_BREAK:
        cr();
        out_ += "<hr />\n";
        return true;
      case CMARK_NODE_FOOTNOTE_DEFINITION: {
        cr();
        std::string number = std::to_string(++definitions_);
        out_ += "<div class=\"footnote-definition\" id=\"";
        out_ += footnote_label(number);
        out_ += "\"><sup class=\"footnote-definition-label\">" + number + "</sup>\n";
        return false;
      }
      case CMARK_NODE_TEXT:
        html::append_text(out_, literal(n));
        return true;
      case CMARK_NODE_SOFTBREAK:
        out_ += '\n';
        return true;
      case CMARK_NODE_LINEBREAK:
        out_ += "<br />\n";
        return true;
      case CMARK_NODE_CODE:
        if (is_math(n)) {
          // Display maths inside running text stays inline markup; the stylesheet sets it apart.
          out_ += is_display_math(n) ? "<span class=\"math display\">" : "<span class=\"math inline\">";
          html::append_text(out_, literal(n));
          out_ += "</span>";
          return true;
        }
        out_ += "<code>";
        html::append_text(out_, literal(n));
        out_ += "</code>";
        return true;
      case CMARK_NODE_HTML_INLINE:
        out_ += literal(n);
        return true;
      case CMARK_NODE_EMPH:
        out_ += "<em>";
        return false;
      case CMARK_NODE_STRONG:
        out_ += "<strong>";
        return false;
      case CMARK_NODE_LINK: {
        out_ += "<a href=\"";
        escape_href(out_, chunk_text(n->as.link.url));
        title_attribute(n);
        out_ += "\">";
        return false;
      }
      case CMARK_NODE_IMAGE: {
        out_ += "<img src=\"";
        escape_href(out_, chunk_text(n->as.link.url));
        out_ += "\" alt=\"";
        html::append_attribute(out_, plain_text(n));
        title_attribute(n);
        out_ += "\" />";
        return true;
      }
      case CMARK_NODE_FOOTNOTE_REFERENCE: {
        std::string number = reference_number(n);
        out_ += "<sup class=\"footnote-reference\"><a href=\"#";
        out_ += footnote_label(number, n);
        out_ += "\">" + number + "</a></sup>";
        return true;
      }
      default:
        break;
    }
    if (is_table(n)) {
      cr();
      out_ += "<table>\n";
      return false;
    }
    if (is_table_row(n)) {
      cell_ = 0;
      header_row_ = table_row_is_header(n);
      cr();
      out_ += header_row_ ? "<thead>\n<tr>\n" : "<tr>\n";
      return false;
    }
    if (is_table_cell(n)) {
      out_ += header_row_ ? "<th" : "<td";
      cmark_node* table = cmark_node_parent(cmark_node_parent(n));
      switch (table_alignment(table, cell_++)) {
        case 'l':
          out_ += " style=\"text-align: left\"";
          break;
        case 'c':
          out_ += " style=\"text-align: center\"";
          break;
        case 'r':
          out_ += " style=\"text-align: right\"";
          break;
        default:
          break;
      }
      out_ += '>';
      return false;
    }
    if (is_strikethrough(n)) {
      out_ += "<del>";
      return false;
    }
    // Unknown kinds from future extensions: their text still shows.
    return false;
  }

  void exit(cmark_node* n) {
    switch (type_of(n)) {
      case CMARK_NODE_BLOCK_QUOTE:
        cr();
        out_ += "</blockquote>\n";
        return;
      case CMARK_NODE_LIST:
        cr();
        out_ += cmark_node_get_list_type(n) == CMARK_ORDERED_LIST ? "</ol>\n" : "</ul>\n";
        return;
      case CMARK_NODE_ITEM:
        out_ += "</li>\n";
        return;
      case CMARK_NODE_PARAGRAPH:
        if (!in_tight_list(n)) out_ += "</p>\n";
        return;
      case CMARK_NODE_HEADING:  // Inline style only; anchored headings skip their children
        out_ += "</h" + std::to_string(cmark_node_get_heading_level(n)) + ">\n";
        return;
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        cr();
        out_ += "</div>\n";
        return;
      case CMARK_NODE_EMPH:
        out_ += "</em>";
        return;
      case CMARK_NODE_STRONG:
        out_ += "</strong>";
        return;
      case CMARK_NODE_LINK:
        out_ += "</a>";
        return;
      default:
        break;
    }
    if (is_table(n)) {
      cr();
      // A table with a head row only still gets its (empty) body, as every table does.
      if (!in_body_) out_ += "<tbody>\n";
      out_ += "</tbody>\n</table>\n";
      in_body_ = false;
      return;
    }
    if (is_table_row(n)) {
      if (header_row_) {
        out_ += "</tr>\n</thead>\n<tbody>\n";
        in_body_ = true;
      } else {
        out_ += "</tr>\n";
      }
      return;
    }
    if (is_table_cell(n)) {
      out_ += header_row_ ? "</th>\n" : "</td>\n";
      return;
    }
    if (is_strikethrough(n)) out_ += "</del>";
  }

  bool heading(cmark_node* n) {
    int level = cmark_node_get_heading_level(n);
    cr();
    if (headings_ == HeadingStyle::Inline) {
      out_ += "<h" + std::to_string(level) + ">";
      return false;
    }
    register_footnote_labels(n);
    std::string text = heading_text(n);
    cmark_node* last = cmark_node_last_child(n);
    if (last && cmark_node_get_type(last) == CMARK_NODE_TEXT) {
      // The attribute block can only sit in the heading's last text; what it says is not used.
      std::size_t drop = attribute_block_length(literal(last));
      if (drop > 0 && drop <= text.size()) {
        text.resize(text.size() - drop);
        text.resize(text::trim_end(text).size());
      }
    }
    out_ += "<h" + std::to_string(level) + " id=\"" + html::attribute(slugify(text)) + "\">";
    out_ += html::attribute(text);
    out_ += "</h" + std::to_string(level) + ">";
    heading_end_ = out_.size();
    return true;
  }

  // A heading drops its footnote references, but the first reference to a footnote may sit
  // there; its label must still be known when the definition is written.
  void register_footnote_labels(cmark_node* heading) {
    cmark_iter* it = cmark_iter_new(heading);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
      cmark_node* n = cmark_iter_get_node(it);
      if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_FOOTNOTE_REFERENCE)
        footnote_label(reference_number(n), n);
    }
    cmark_iter_free(it);
  }

  void title_attribute(cmark_node* n) {
    std::string_view title = chunk_text(n->as.link.title);
    if (!title.empty()) {
      out_ += "\" title=\"";
      html::append_attribute(out_, title);
    }
  }

  // A reference's number in the whole document: its piece's own, after the pieces' before it.
  std::string reference_number(cmark_node* reference) const {
    std::string_view local = literal(reference);
    if (footnote_offset_ == 0) return std::string(local);
    int value = 0;
    const char* end = local.data() + local.size();
    auto parsed = std::from_chars(local.data(), end, value);
    if (parsed.ec != std::errc() || parsed.ptr != end) return std::string(local);
    return std::to_string(value + footnote_offset_);
  }

  // The label of footnote `number`. cmark-gfm keeps labels private; its own renderer writes
  // the definition's label into the reference's link target, so we take it from there once
  // per footnote. Definitions follow all references and reuse the label found for them.
  std::string footnote_label(const std::string& number, cmark_node* reference = nullptr) {
    auto found = labels_.find(number);
    if (found != labels_.end()) return found->second;
    std::string label = number;
    if (reference) {
      // The tree's own allocator may not be the C library's; the text is freed here.
      char* html = cmark_render_html_with_mem(reference, CMARK_OPT_DEFAULT, nullptr, cmark_get_default_mem_allocator());
      std::string_view rendered(html ? html : "");
      constexpr std::string_view kTarget = "href=\"#fn-";
      auto start = rendered.find(kTarget);
      if (start != std::string_view::npos) {
        start += kTarget.size();
        auto end = rendered.find('"', start);
        if (end != std::string_view::npos && end > start) label = std::string(rendered.substr(start, end - start));
      }
      std::free(html);
    }
    labels_.emplace(number, label);
    return label;
  }

  HeadingStyle headings_;
  int footnote_offset_ = 0;
  std::string out_;
  int cell_ = 0;
  bool header_row_ = false;
  bool in_body_ = false;
  int definitions_ = 0;
  std::size_t heading_end_ = std::string::npos;
  // The notes while the text is written (and the other way round), as the pieces' definitions
  // are written before the text of later pieces.
  std::string notes_;
  std::size_t notes_heading_end_ = std::string::npos;
  bool in_notes_ = false;
  bool notes_cr_ = false;
  std::unordered_map<std::string, std::string> labels_;
};

std::string valid_utf8(std::string text) {
  if (utf8::is_valid(text)) return text;
  std::string out;
  std::string_view rest = text;
  while (auto bad = utf8::validate(rest)) {
    out.append(rest.substr(0, bad->valid_up_to));
    out += "\xEF\xBF\xBD";
    rest.remove_prefix(bad->valid_up_to + bad->error_len.value_or(rest.size() - bad->valid_up_to));
  }
  out.append(rest);
  return out;
}

std::string render_html(cmark_node* document, HeadingStyle headings) {
  HtmlRenderer renderer(headings);
  renderer.walk(document, 0);
  // The input is valid UTF-8, but cmark-gfm can cut a multi-byte character when it turns
  // an unmatched footnote label back into text; what leaves here is always whole.
  return valid_utf8(renderer.take());
}

HtmlWriter::HtmlWriter(HeadingStyle headings) : renderer_(std::make_unique<HtmlRenderer>(headings)) {}
HtmlWriter::~HtmlWriter() = default;

void HtmlWriter::add(cmark_node* node, int footnote_offset) {
  renderer_->notes(false);
  renderer_->walk(node, footnote_offset);
}

void HtmlWriter::add_note(cmark_node* definition, int footnote_offset) {
  renderer_->notes(true);
  renderer_->walk(definition, footnote_offset);
}

std::string HtmlWriter::finish() {
  return valid_utf8(renderer_->take());
}

}  // namespace quiren::markdown
