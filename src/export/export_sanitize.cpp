#include "export/export_sanitize.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <vector>

#include "util/html_escape.h"

namespace quiren {

namespace {

// Deeper markup than this is written as plain text: the parser's tree is freed recursively,
// and no real document nests its HTML this deep.
constexpr std::size_t kMaxNesting = 2000;

using namespace std::string_view_literals;

// Elements kept with their attributes filtered.
constexpr std::array kAllowed = {
    "a"sv,      "abbr"sv,    "article"sv, "aside"sv, "b"sv,       "bdi"sv,   "bdo"sv,      "blockquote"sv,
    "br"sv,     "caption"sv, "center"sv,  "cite"sv,  "code"sv,    "col"sv,   "colgroup"sv, "dd"sv,
    "del"sv,    "details"sv, "dfn"sv,     "div"sv,   "dl"sv,      "dt"sv,    "em"sv,       "figcaption"sv,
    "figure"sv, "footer"sv,  "h1"sv,      "h2"sv,    "h3"sv,      "h4"sv,    "h5"sv,       "h6"sv,
    "header"sv, "hr"sv,      "i"sv,       "img"sv,   "input"sv,   "ins"sv,   "kbd"sv,      "li"sv,
    "main"sv,   "mark"sv,    "nav"sv,     "ol"sv,    "p"sv,       "pre"sv,   "q"sv,        "rp"sv,
    "rt"sv,     "ruby"sv,    "s"sv,       "samp"sv,  "section"sv, "small"sv, "span"sv,     "strike"sv,
    "strong"sv, "sub"sv,     "summary"sv, "sup"sv,   "table"sv,   "tbody"sv, "td"sv,       "tfoot"sv,
    "th"sv,     "thead"sv,   "time"sv,    "tr"sv,    "tt"sv,      "u"sv,     "ul"sv,       "var"sv,
    "wbr"sv,
};

// Elements dropped together with everything inside them: they run code, load other documents,
// carry raw text the page must not interpret, or take input.
constexpr std::array kDroppedWhole = {
    "script"sv, "style"sv,    "iframe"sv,   "frame"sv,   "frameset"sv,  "object"sv,   "embed"sv,
    "applet"sv, "template"sv, "noscript"sv, "noembed"sv, "noframes"sv,  "textarea"sv, "select"sv,
    "option"sv, "button"sv,   "title"sv,    "xmp"sv,     "plaintext"sv, "meta"sv,     "link"sv,
    "base"sv,   "head"sv,     "audio"sv,    "video"sv,   "source"sv,    "track"sv,    "canvas"sv,
    "map"sv,    "area"sv,     "portal"sv,   "dialog"sv,  "math"sv,      "svg"sv,      "picture"sv,
};

constexpr std::array kVoid = {"br"sv, "col"sv, "hr"sv, "img"sv, "input"sv, "wbr"sv};

// Attributes kept on any allowed element.
constexpr std::array kGlobalAttributes = {
    "id"sv,      "class"sv,   "title"sv, "lang"sv,  "dir"sv,      "align"sv, "valign"sv,
    "colspan"sv, "rowspan"sv, "span"sv,  "scope"sv, "headers"sv,  "start"sv, "reversed"sv,
    "width"sv,   "height"sv,  "alt"sv,   "open"sv,  "datetime"sv, "abbr"sv,  "name"sv,
};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& set, std::string_view name) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whether a link target may stay: no scheme (a fragment or relative link), or http(s)/mailto.
// Browsers ignore tabs, line breaks and leading control characters inside a scheme, so those
// are removed before the scheme is read.
bool safe_href(std::string_view url) {
  std::string squeezed;
  for (char c : url)
    if (static_cast<unsigned char>(c) > 0x20) squeezed += c;
  std::string_view u = squeezed;
  auto colon = u.find(':');
  auto end = u.find_first_of("/?#");
  if (colon == std::string_view::npos || (end != std::string_view::npos && end < colon)) return true;
  std::string scheme = lower_ascii(u.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Inline styles stay for layout (table cell alignment and the like) but may not fetch or
// compute anything.
bool safe_style(std::string_view style) {
  std::string s = lower_ascii(style);
  for (std::string_view bad : {"url("sv, "image("sv, "image-set("sv, "expression("sv, "@import"sv, "\\"sv, "<"sv})
    if (s.find(bad) != std::string::npos) return false;
  return true;
}

std::string_view tag_name(const GumboNode* node, std::string& storage) {
  const GumboElement& el = node->v.element;
  if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
  GumboStringPiece piece = el.original_tag;
  gumbo_tag_from_original_text(&piece);
  storage = lower_ascii(std::string_view(piece.data, piece.length));
  return storage;
}

class Writer {
 public:
  Writer(const ImageEmbedder& embed) : embed_(embed) {}

  std::string run(const GumboNode* root) {
    // An explicit stack: deep markup must not exhaust the thread's stack.
    struct Frame {
      const GumboNode* node;
      std::size_t next;
      std::string close;
    };
    std::vector<Frame> stack;
    stack.push_back({root, 0, {}});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const GumboVector& children = top.node->v.element.children;
      if (top.next >= children.length) {
        out_ += top.close;
        stack.pop_back();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          html::append_text(out_, child->v.text.text);
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          std::string close;
          if (open(child, close)) stack.push_back({child, 0, std::move(close)});
          break;
        }
        default:  // comments and the document node
          break;
      }
    }
    return std::move(out_);
  }

 private:
  // Writes the opening tag when the element is kept; answers whether its children follow.
  bool open(const GumboNode* node, std::string& close) {
    if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
    std::string storage;
    std::string_view name = tag_name(node, storage);
    if (in(kDroppedWhole, name)) return false;
    if (!in(kAllowed, name)) return true;  // unwrapped: the text inside stays
    if (name == "input" && !is_checkbox(node)) return false;
    out_ += '<';
    out_ += name;
    attributes(node, name);
    if (in(kVoid, name)) {
      // Written the way the Markdown renderer writes them.
      out_ += name == "input" ? "/>" : " />";
      return false;
    }
    out_ += '>';
    // The parser drops a line break right after <pre>; one of the content's own must survive.
    if (name == "pre") {
      const GumboVector& kids = node->v.element.children;
      if (kids.length > 0) {
        const auto* first = static_cast<const GumboNode*>(kids.data[0]);
        if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text[0] == '\n')
          out_ += '\n';
      }
    }
    close = "</" + std::string(name) + ">";
    return true;
  }

  static bool is_checkbox(const GumboNode* node) {
    const GumboAttribute* type = gumbo_get_attribute(&node->v.element.attributes, "type");
    return type && lower_ascii(type->value) == "checkbox";
  }

  void attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    html::append_escaped(out_, value, true);
    out_ += '"';
  }

  void attributes(const GumboNode* node, std::string_view tag) {
    const GumboVector& attrs = node->v.element.attributes;
    for (unsigned i = 0; i < attrs.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
      if (a->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) continue;
      std::string_view name = a->name;
      std::string_view value = a->value;
      if (tag == "a" && name == "href") {
        if (safe_href(value)) attribute(name, value);
      } else if (tag == "img" && name == "src") {
        if (auto url = embed_(value)) attribute(name, *url);
      } else if (tag == "input") {
        if (name == "type" || name == "checked" || name == "disabled") attribute(name, value);
      } else if (name == "style") {
        if (safe_style(value)) attribute(name, value);
      } else if ((tag == "ol" && name == "type") || in(kGlobalAttributes, name)) {
        attribute(name, value);
      }
    }
    // A task-list checkbox is for reading only, whatever the document said.
    if (tag == "input" && !gumbo_get_attribute(&attrs, "disabled")) attribute("disabled", "");
  }

  const ImageEmbedder& embed_;
  std::string out_;
};

}  // namespace

std::size_t nesting_upper_bound(std::string_view html) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    if (i + 1 >= html.size()) break;
    if (html[i + 1] == '/') {
      if (depth > 0) --depth;
      continue;
    }
    std::size_t end = i + 1;
    while (end < html.size() && ((html[end] >= 'a' && html[end] <= 'z') || (html[end] >= 'A' && html[end] <= 'Z') ||
                                 (html[end] >= '0' && html[end] <= '9')))
      ++end;
    if (end == i + 1) continue;
    if (in(kVoid, lower_ascii(html.substr(i + 1, end - i - 1)))) continue;
    deepest = std::max(deepest, ++depth);
  }
  return deepest;
}

std::string sanitize_export_html(std::string_view html, const ImageEmbedder& embed) {
  if (nesting_upper_bound(html) > kMaxNesting) {
    // Too deep to parse safely: the text alone, every character escaped.
    std::string out = "<pre>";
    html::append_text(out, html);
    out += "</pre>";
    return out;
  }
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  std::string out;
  // A fragment parse puts everything into one <html> element under the document node.
  const GumboNode* root = output->root;
  out = Writer(embed).run(root);
  gumbo_destroy_output(&options, output);
  return out;
}

}  // namespace quiren
