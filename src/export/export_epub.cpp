/*
 * Turns a Markdown or plain-text document into an EPUB archive, built in memory and written out at
 * the end. The text becomes HTML, the sanitiser's callback collects the image files, and Gumbo
 * parses the clean HTML into a tree. Book splits that tree into chapters and settles all ids and
 * headings before any chapter is written, because a link may point forward. The written markup
 * then decides which fonts go in. Navigation, manifest, spine and archive entries come from the
 * same chapter, image and font lists, so their names and order agree.
 */
#include "export/export_epub.h"

#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "documents/open.h"
#include "export/export_fonts.h"
#include "export/export_images.h"
#include "export/export_sanitize.h"
#include "export/export_title.h"
#include "export/zip_archive.h"
#include "formats/markdown_cmark.h"
#include "formats/markdown_frontmatter.h"
#include "formats/markdown_html.h"
#include "formats/registry.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/html_escape.h"
#include "util/utf8.h"

namespace quiren {

namespace {

// The image types every reading system must show; anything else would need a fallback, so it is
// left out and its alt text stands in.
bool core_image_type(std::string_view type) {
  // Each type here begins with "image/", which build_epub cuts off by length to get a file
  // extension; a type added to the list must suit that too.
  return type == "image/png" || type == "image/jpeg" || type == "image/gif" || type == "image/svg+xml" ||
         type == "image/webp";
}

// XML 1.0 admits no control characters but tab, line feed and carriage return.
void append_xml(std::string& out, std::string_view s, bool quotes) {
  std::string clean;
  clean.reserve(s.size());
  for (char c : s) {
    // Plain char may be signed, so without the cast the bytes of a multi-byte UTF-8 character
    // could compare below 0x20 and be dropped.
    auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f) continue;
    clean += c;
  }
  // Filtering comes before escaping, and the input must be raw text: anything already escaped
  // would be escaped twice.
  html::append_escaped(out, clean, quotes);
}

bool ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// An id an XML parser accepts (a name without colons), as close to the original as we can.
std::string xml_id(std::string_view id) {
  // "2.1 Setup" becomes "2.1-Setup" and then, as a name may not begin with a digit,
  // "id-2.1-Setup". Bytes from 0x80 up pass unchanged, so accented ids stay whole. Different ids
  // can come out alike ("a b" and "a/b" both give "a-b"); unique_id settles that.
  std::string out;
  for (char c : id) {
    auto u = static_cast<unsigned char>(c);
    out += (ascii_letter(c) || ascii_digit(c) || c == '-' || c == '_' || c == '.' || u >= 0x80) ? c : '-';
  }
  if (out.empty() || !(ascii_letter(out.front()) || out.front() == '_')) out = "id-" + out;
  return out;
}

// HTML parsers accept attribute names that XML does not, and one such name would make the whole
// chapter unreadable to an XML parser. Names with a colon are refused too, since their prefix
// might not be declared on the page.
bool valid_attribute_name(std::string_view name) {
  if (name.empty() || !(ascii_letter(name.front()) || name.front() == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return ascii_letter(c) || ascii_digit(c) || c == '-' || c == '_' || c == '.'; });
}

// Elements that never have content. These are written as "<br/>"; the others get an end tag even
// when empty, because a reader parsing the page as HTML would take "<p/>" for an open paragraph.
constexpr std::string_view kXhtmlVoid[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                           "input", "link", "meta", "source", "track", "wbr"};

bool is_void(std::string_view tag) {
  return std::find(std::begin(kXhtmlVoid), std::end(kXhtmlVoid), tag) != std::end(kXhtmlVoid);
}

// Takes an element node only, as it reads the element part of Gumbo's union. The view points at
// Gumbo's static tag names, so it stays valid; an empty view marks a tag Gumbo does not know.
std::string_view tag_name(const GumboNode* node) {
  if (node->v.element.tag == GUMBO_TAG_UNKNOWN) return {};
  return gumbo_normalized_tagname(node->v.element.tag);
}

// Joins the text below a node in document order, so "<h2>A <em>b</em></h2>" gives "A b". Comments
// add nothing.
std::string text_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
    return node->v.text.text;
  if (node->type != GUMBO_NODE_ELEMENT) return {};
  std::string out;
  const GumboVector& kids = node->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) out += text_of(static_cast<const GumboNode*>(kids.data[i]));
  return out;
}

// Trims and squeezes white space in one pass. A space is only noted when seen and written once
// another character follows, so trailing space vanishes; at the start nothing is noted because the
// output is still empty. " A \n B " gives "A B".
std::string collapse_space(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// One line of the table of contents. The chapter counts from zero, and the id is the book's, not
// the document's; an empty id links to the start of the chapter file.
struct NavEntry {
  int level;
  std::string title;
  std::size_t chapter;
  std::string id;
};

// The nodes are borrowed from the Gumbo tree. The title is the first non-empty heading of any
// level, and stays empty when there is none, in which case build_epub uses the document's title.
struct Chapter {
  std::string title;
  std::vector<const GumboNode*> nodes;
};

// Takes an index from zero and names files from one. Links, contents, manifest and archive entries
// all get the name here, so they cannot drift apart.
std::string chapter_file(std::size_t index) {
  return "chapter-" + std::to_string(index + 1) + ".xhtml";
}

// Walks the sanitised body once to name every id and heading, then writes each chapter as XHTML
// with links to ids in other chapters pointing at those chapters.
class Book {
 public:
  // Only an h1 or h2 directly under the root starts a chapter; one inside a quote or list stays
  // where it is, though index still lists it. For "intro, h1, text, h2, text" this makes three
  // chapters, the first holding the intro.
  explicit Book(const GumboNode* root) {
    const GumboVector& kids = root->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
      const auto* node = static_cast<const GumboNode*>(kids.data[i]);
      std::string_view tag = node->type == GUMBO_NODE_ELEMENT ? tag_name(node) : std::string_view{};
      bool split = (tag == "h1" || tag == "h2") && !chapters_.empty() && has_content(chapters_.back());
      if (chapters_.empty() || split) chapters_.emplace_back();
      chapters_.back().nodes.push_back(node);
    }
    // An empty document still gets one chapter, so the spine and the contents are never empty.
    if (chapters_.empty()) chapters_.emplace_back();
    // Runs over all chapters before the first write, so that href can resolve a link to a later
    // chapter.
    for (std::size_t c = 0; c < chapters_.size(); ++c)
      for (const GumboNode* node : chapters_[c].nodes) index(node, c);
  }

  std::vector<Chapter>& chapters() { return chapters_; }
  const std::vector<NavEntry>& headings() const { return headings_; }

  std::string write(std::size_t chapter) {
    std::string out;
    for (const GumboNode* node : chapters_[chapter].nodes) write_node(out, node);
    return out;
  }

 private:
  // White space and comments do not count as content. Otherwise a line break before the first
  // heading would become a blank chapter of its own.
  static bool has_content(const Chapter& chapter) {
    return std::any_of(chapter.nodes.begin(), chapter.nodes.end(),
                       [](const GumboNode* n) { return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEXT; });
  }

  // Ids are unique across the whole book, not just within a chapter. Three elements with the id
  // "notes" become "notes", "notes-2" and "notes-3"; generated section ids draw on the same set.
  std::string unique_id(std::string_view wanted) {
    std::string id = xml_id(wanted);
    std::string candidate = id;
    for (int n = 2; used_.count(candidate); ++n) candidate = id + "-" + std::to_string(n);
    used_.insert(candidate);
    return candidate;
  }

  // Records ids and headings depth first, in document order. That order decides which duplicate id
  // wins, which heading names the chapter and how the contents run.
  void index(const GumboNode* node, std::size_t chapter) {
    if (node->type != GUMBO_NODE_ELEMENT) return;
    std::string_view tag = tag_name(node);
    const GumboAttribute* id = gumbo_get_attribute(&node->v.element.attributes, "id");
    std::string given;
    if (id) {
      // A repeated id still gets a name of its own, as XML allows an id only once per page. With
      // two elements called "notes", the second is written as "notes-2" while links to "#notes"
      // lead to the first.
      given = unique_id(id->value);
      // The first element with an id keeps it, as a browser would follow the first match.
      ids_.try_emplace(id->value, given);
      where_[given] = chapter;
      new_ids_[node] = given;
    }
    // The digit test keeps "hr" out, which has the same length and first letter.
    if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
      std::string title = collapse_space(text_of(node));
      if (chapters_[chapter].title.empty() && !title.empty()) chapters_[chapter].title = title;
      // Levels 4 to 6 can name a chapter but are not listed in the contents. A listed heading
      // needs an id to link to, so one without gets "section-N", where N is its place in the list.
      if (tag[1] <= '3' && !title.empty()) {
        if (given.empty()) {
          given = unique_id("section-" + std::to_string(headings_.size() + 1));
          where_[given] = chapter;
          new_ids_[node] = given;
        }
        headings_.push_back({tag[1] - '0', title, chapter, given});
      }
    }
    const GumboVector& kids = node->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) index(static_cast<const GumboNode*>(kids.data[i]), chapter);
  }

  // Links inside the book go to the chapter holding their target; links out of it stay when
  // they are web or mail links; links to other files, which the book does not hold, lose their
  // target and keep their text.
  std::optional<std::string> href(std::string_view value) {
    // The lookup uses the document's id as written, and the result carries the book's. "#notes"
    // with its target in the third chapter becomes "chapter-3.xhtml#notes"; the file name is
    // included even for a target in the same chapter.
    if (value.starts_with("#")) {
      auto found = ids_.find(std::string(value.substr(1)));
      if (found == ids_.end()) return std::nullopt;
      return chapter_file(where_[found->second]) + "#" + found->second;
    }
    std::string lower;
    for (char c : value.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:"))
      return std::string(value);
    return std::nullopt;
  }

  void attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    // Gumbo has already decoded the entities in attribute values, so they must be escaped again
    // here, quotes included.
    append_xml(out, value, true);
    out += '"';
  }

  // Writes a node and its children as XHTML, using the maps that index filled. Comments and other
  // node types are left out.
  void write_node(std::string& out, const GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        append_xml(out, node->v.text.text, false);
        return;
      case GUMBO_NODE_ELEMENT:
        break;
      default:
        return;
    }
    std::string_view tag = tag_name(node);
    const GumboVector& attrs = node->v.element.attributes;
    const GumboVector& kids = node->v.element.children;
    // A tag without a known name is dropped, but its children are written in its place, so no text
    // is lost.
    if (tag.empty()) {
      for (unsigned i = 0; i < kids.length; ++i) write_node(out, static_cast<const GumboNode*>(kids.data[i]));
      return;
    }
    if (tag == "img" && !gumbo_get_attribute(&attrs, "src")) {
      // An image the book does not hold: its description stands in for it.
      if (const GumboAttribute* alt = gumbo_get_attribute(&attrs, "alt")) append_xml(out, alt->value, false);
      return;
    }
    out += '<';
    out += tag;
    // Collects align, valign and style into one value written after the loop, as XML forbids
    // repeating an attribute. align="center" with style="color: red" becomes style="text-align:
    // center; color: red".
    std::string style;
    bool has_alt = false;
    for (unsigned i = 0; i < attrs.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
      std::string_view name = a->name;
      std::string_view value = a->value;
      if (!valid_attribute_name(name)) continue;
      if (name == "id") {
        // Looked up by node rather than by the id's text, because elements sharing an id in the
        // document have different ones in the book.
        auto found = new_ids_.find(node);
        if (found != new_ids_.end()) attribute(out, "id", found->second);
      } else if (name == "href") {
        // Without a target the attribute is left out, and the link's text remains in a plain "a"
        // element.
        if (auto target = href(value)) attribute(out, "href", *target);
      } else if (name == "align" || name == "valign") {
        // Gone from HTML 5; the same look as a style.
        style += (name == "align" ? "text-align: " : "vertical-align: ");
        style += value;
        style += "; ";
      } else if (name == "style") {
        style += value;
        style += "; ";
      } else {
        if (name == "alt") has_alt = true;
        attribute(out, name, value);
      }
    }
    if (tag == "img" && !has_alt) attribute(out, "alt", "");
    // Headings that were given a "section-N" id have no id attribute for the loop to replace, so
    // theirs is added here. The second test prevents writing an id twice.
    if (auto found = new_ids_.find(node); found != new_ids_.end() && !gumbo_get_attribute(&attrs, "id"))
      attribute(out, "id", found->second);
    if (!style.empty()) {
      while (!style.empty() && (style.back() == ' ' || style.back() == ';')) style.pop_back();
      attribute(out, "style", style);
    }
    if (is_void(tag)) {
      out += "/>";
      return;
    }
    out += '>';
    for (unsigned i = 0; i < kids.length; ++i) write_node(out, static_cast<const GumboNode*>(kids.data[i]));
    out += "</";
    out += tag;
    out += '>';
  }

  // The constructor fills all of these and write only reads them, so chapters can be written in
  // any order.
  std::vector<Chapter> chapters_;
  std::vector<NavEntry> headings_;
  std::set<std::string> used_;
  std::map<std::string, std::string> ids_;    // the document's id -> the book's
  std::map<std::string, std::size_t> where_;  // the book's id -> its chapter
  std::map<const GumboNode*, std::string> new_ids_;
};

// Only the title is escaped here. The language must already be a plain tag and the body
// well-formed XHTML. The navigation page goes without the stylesheet.
std::string xhtml_page(std::string_view title, std::string_view lang, std::string_view body, bool nav) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n";
  out += "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"";
  out += lang;
  out += "\" xml:lang=\"";
  out += lang;
  out += "\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>";
  append_xml(out, title, false);
  out += "</title>\n";
  if (!nav) out += "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n";
  out += "</head>\n<body>\n";
  out += body;
  out += "\n</body>\n</html>\n";
  return out;
}

// The table of contents as nested lists; a heading deeper than the one before it by more than
// one level hangs one level below it, so every list item holds a link and every list an item.
std::string nav_list(const std::vector<NavEntry>& entries) {
  // The entries must not be empty, since the closing tags assume an open item. Depths count from
  // the highest level present, so a document that starts at h2 is not indented. Levels 1, 3, 2
  // give depths 0, 1, 1: the h3 can go only one step down, and the h2 becomes its sibling.
  int base = 6;
  for (const NavEntry& e : entries) base = std::min(base, e.level);
  std::string out = "<ol>";
  int depth = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const NavEntry& e = entries[i];
    int d = i == 0 ? 0 : std::clamp(e.level - base, 0, depth + 1);
    if (i > 0) {
      // Going deeper leaves the previous item open, as the new list belongs inside it. Otherwise
      // that item is closed, and then one list and its parent item for each level climbed.
      if (d == depth + 1) {
        out += "<ol>";
      } else {
        out += "</li>";
        for (; depth > d; --depth) out += "</ol></li>";
      }
    }
    depth = d;
    out += "<li><a href=\"";
    out += chapter_file(e.chapter);
    if (!e.id.empty()) out += "#" + e.id;
    out += "\">";
    append_xml(out, e.title, false);
    out += "</a>";
  }
  out += "</li>";
  for (; depth > 0; --depth) out += "</ol></li>";
  out += "</ol>";
  return out;
}

// A tag of letters and digits in parts of one to eight ("en", "pt-BR", "zh-Hant-TW"), or nothing.
std::optional<std::string> language_tag(std::string_view value) {
  // The result goes into the markup unescaped, so nothing but letters, digits and hyphens may get
  // through.
  value = markdown::unquote(value);
  if (value.empty() || value.size() > 35) return std::nullopt;
  std::size_t part = 0;
  // Runs one step past the end so that the last part is checked like the others. "en--US" fails on
  // its empty part, and "pt_BR" passes and is returned as "pt-BR".
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == '-' || value[i] == '_') {
      if (part == 0 || part > 8) return std::nullopt;
      part = 0;
    } else if (ascii_letter(value[i]) || (i > 0 && ascii_digit(value[i]))) {
      ++part;
    } else {
      return std::nullopt;
    }
  }
  std::string tag(value);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

// The first line with a valid tag wins; a line whose value is refused is passed over and the
// search goes on. Without a valid tag, and for plain text, the language is "en".
std::string front_matter_language(std::optional<std::string_view> block) {
  std::optional<std::string> found;
  if (block) {
    markdown::for_each_line(*block, [&](std::string_view line) {
      if (found) return;
      for (std::string_view key : {"lang:", "language:"})
        if (line.starts_with(key))
          if (auto tag = language_tag(line.substr(key.size()))) found = tag;
    });
  }
  return found.value_or("en");
}

// The date as the package document wants it: "YYYY", "YYYY-MM" or "YYYY-MM-DD" from the front
// of the front matter's date, or nothing.
std::optional<std::string> package_date(const std::optional<std::string>& date) {
  if (!date) return std::nullopt;
  const std::string& d = *date;
  auto digits = [&](std::size_t from, std::size_t n) {
    if (d.size() < from + n) return false;
    for (std::size_t i = from; i < from + n; ++i)
      if (!ascii_digit(d[i])) return false;
    return true;
  };
  // "2026-01-02 10:00" gives "2026-01-02" and "2026-01" is kept, while "2026-1-2" gives nothing
  // because its month is not two digits. Only the shape is checked, not whether the day exists.
  if (!digits(0, 4)) return std::nullopt;
  if (d.size() >= 10 && d[4] == '-' && digits(5, 2) && d[7] == '-' && digits(8, 2)) return d.substr(0, 10);
  if (d.size() >= 7 && d[4] == '-' && digits(5, 2)) return d.substr(0, 7);
  if (d.size() == 4) return d;
  return std::nullopt;
}

// A stable identifier for the book, so exporting the same document twice names the same book.
std::string book_uuid(std::string_view path, std::string_view bytes) {
  // Each byte is mixed into a running 64-bit hash, whose multiplication wraps by design. Passing
  // one result as the next start chains the path and the text.
  auto fnv = [](std::uint64_t h, std::string_view s) {
    for (char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
    return h;
  };
  // The identifier depends on the path as given and on every byte of the text, so an edited or
  // moved document counts as a new book. The second hash takes them in the other order to supply
  // the remaining digits.
  std::uint64_t a = fnv(fnv(14695981039346656037ull, path), bytes);
  std::uint64_t b = fnv(fnv(a ^ 0x9e3779b97f4a7c15ull, bytes), path);
  char out[37];
  // Lays the bits out as 8-4-4-4-12 hex digits, 36 characters and the final null. The fixed 4 and
  // the 0x8000 bit set the version and variant fields of a UUID.
  std::snprintf(out, sizeof out, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xfff),
                static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                static_cast<unsigned long long>(b & 0xffffffffffffull));
  return out;
}

// Blank lines separate paragraphs, and line breaks within one are kept as "<br>". The text is
// escaped line by line, so markup in a plain-text file shows as typed.
std::string plain_text_html(std::string_view text) {
  std::string out;
  std::string paragraph;
  auto flush = [&] {
    if (paragraph.empty()) return;
    out += "<p>" + paragraph + "</p>\n";
    paragraph.clear();
  };
  markdown::for_each_line(text, [&](std::string_view line) {
    if (line.find_first_not_of(" \t") == std::string_view::npos) return flush();
    if (!paragraph.empty()) paragraph += "<br>";
    html::append_text(paragraph, line);
  });
  // The last paragraph usually has no blank line after it to trigger the flush.
  flush();
  return out;
}

// A font file, its CSS description and the tag openings that call for it. An opening has no
// closing bracket where the tag may carry attributes, and "<h" covers all heading levels. An empty
// first slot means the face is always wanted.
struct BookFace {
  std::string_view file;
  std::string_view family;
  int weight;
  bool italic;
  std::string_view used_by[4];
};

// The faces a book may need, each only when its markup is there.
const BookFace kBookFaces[] = {
    {"newsreader-latin-400-normal", "Newsreader", 400, false, {}},
    {"newsreader-latin-400-italic", "Newsreader", 400, true, {"<em", "<blockquote", "<i>", "<cite"}},
    {"newsreader-latin-600-normal", "Newsreader", 600, false, {"<strong", "<b>", "<h", "<th"}},
    {"jetbrains-mono-latin-400-normal", "JetBrains Mono", 400, false, {"<code", "<pre", "<kbd", "<samp"}},
};

// The family names must match those in kBookFaces, whose @font-face rules build_epub appends. The
// families after them serve when a face is not in the book.
constexpr std::string_view kBookStyle = R"CSS(
body { font-family: 'Newsreader', Georgia, serif; line-height: 1.6; margin: 0 1em; }
h1, h2, h3, h4, h5, h6 { font-weight: 600; line-height: 1.25; page-break-after: avoid; }
code, pre, kbd, samp { font-family: 'JetBrains Mono', monospace; font-size: 0.85em; }
pre { white-space: pre-wrap; background: #f5f5f5; padding: 0.75em; }
blockquote { border-left: 3px solid #999; margin-left: 0; padding-left: 1em; font-style: italic; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; }
img { max-width: 100%; }
.math { font-family: 'JetBrains Mono', monospace; }
.math.display { display: block; text-align: center; margin: 1em 0; }
)CSS";

}  // namespace

std::string build_epub(std::string_view bytes, const std::string& path, std::string_view modified) {
  const FormatDescriptor* format = FormatRegistry().detect(path);
  // A path that no format claims is treated as plain text; only a recognised format of another
  // kind is refused.
  bool markdown_doc = format && format->id == "markdown";
  bool plain_doc = !format || format->id == "plaintext";
  if (!markdown_doc && !plain_doc) throw CommandError("ePub export is for Markdown and plain-text documents");
  if (auto bad = utf8::validate(bytes)) throw CommandError("UTF-8 decode failed: " + bad->describe());

  std::string title = export_title(bytes, path);
  auto split = markdown::split_frontmatter(bytes);
  std::string lang = front_matter_language(markdown_doc ? split.block : std::nullopt);
  std::optional<std::string> date;
  if (markdown_doc && split.block) date = package_date(markdown::read_frontmatter(*split.block).date);

  std::string html;
  if (markdown_doc) {
    // Only the part after the front matter is rendered, so its lines do not show up in the book.
    // Plain text is taken whole.
    markdown::Document doc = markdown::parse(split.body, markdown::Dialect::Gfm);
    html = markdown::render_html(doc.get(), markdown::HeadingStyle::Anchored);
  } else {
    html = plain_text_html(bytes);
  }

  // Images go into the book as files of their own, once each however often they are shown.
  struct Image {
    std::string entry;
    std::string type;
    std::string bytes;
  };
  std::vector<Image> images;
  std::map<std::string, std::string> entry_of;  // file -> entry
  // Returning nothing means the book does not hold the image, and write_node then puts its alt
  // text in place. A returned entry is relative to OEBPS, where the chapters and the package
  // document also lie.
  std::string clean = sanitize_export_html(html, [&](std::string_view src) -> std::optional<std::string> {
    auto image = read_local_image(src, path);
    if (!image || !core_image_type(image->type)) return std::nullopt;
    // Keyed by the normalised path, so two spellings of one file, such as "a.png" and "./a.png",
    // share an entry.
    auto known = entry_of.find(image->path);
    if (known != entry_of.end()) return known->second;
    // "image/png" gives "png" after its first six characters; SVG is set apart because "svg+xml"
    // would be a poor extension.
    std::string ext = image->type == "image/svg+xml" ? "svg" : image->type.substr(6);
    std::string entry = "images/image-" + std::to_string(images.size() + 1) + "." + ext;
    entry_of[image->path] = entry;
    images.push_back({entry, image->type, std::move(image->bytes)});
    return entry;
  });

  GumboOptions options = kGumboDefaultOptions;
  // Parsed as the inside of a body, so the content nodes hang directly under the root, where Book
  // looks for them.
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, clean.data(), clean.size());
  // Frees the tree on every way out, exceptions included. It is declared before the book and so
  // destroyed after it, which keeps the book's node pointers valid throughout.
  struct Destroy {
    const GumboOptions& options;
    GumboOutput* output;
    ~Destroy() { gumbo_destroy_output(&options, output); }
  } destroy{options, output};

  Book book(output->root);
  std::vector<std::string> bodies;
  std::string all_markup;
  for (std::size_t c = 0; c < book.chapters().size(); ++c) {
    bodies.push_back(book.write(c));
    all_markup += bodies.back();
  }
  // A document with nothing to show still gets a page, with its title as the heading.
  if (bodies.size() == 1 && bodies[0].find_first_not_of(" \n") == std::string::npos) {
    bodies[0] = "<h1>";
    append_xml(bodies[0], title, false);
    bodies[0] += "</h1>";
  }

  std::vector<NavEntry> nav = book.headings();
  // With no h1 to h3 to list, each chapter gets one entry that links to the start of its file.
  if (nav.empty())
    for (std::size_t c = 0; c < bodies.size(); ++c)
      nav.push_back({1, book.chapters()[c].title.empty() ? title : book.chapters()[c].title, c, ""});

  std::string css(kBookStyle);
  std::vector<std::pair<std::string, std::string_view>> fonts;
  for (const BookFace& face : kBookFaces) {
    bool used = face.used_by[0].empty();
    for (std::string_view opening : face.used_by)
      if (!opening.empty() && all_markup.find(opening) != std::string::npos) used = true;
    std::string_view data;
    for (const EmbeddedFont& font : embedded_fonts())
      if (font.name == face.file) data = font.bytes;
    // A face missing from the program is skipped along with its CSS rule, so the stylesheet and
    // manifest never name a font file that is not in the archive.
    if (!used || data.empty()) continue;
    std::string entry = "fonts/" + std::string(face.file) + ".woff2";
    css += "@font-face { font-family: '" + std::string(face.family) +
           "'; font-style: " + (face.italic ? "italic" : "normal") + "; font-weight: " + std::to_string(face.weight) +
           "; src: url(" + entry + ") format('woff2'); }\n";
    fonts.emplace_back(entry, data);
  }

  std::string opf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The unique-identifier value must equal the id of the dc:identifier element below. The language
  // and date are added unescaped because their parsers let through only plain characters.
  opf += "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"book-id\" xml:lang=\"" +
         lang + "\">\n";
  opf += "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
  opf += "<dc:identifier id=\"book-id\">urn:uuid:" + book_uuid(path, bytes) + "</dc:identifier>\n<dc:title>";
  append_xml(opf, title, false);
  opf += "</dc:title>\n<dc:language>" + lang + "</dc:language>\n";
  if (date) opf += "<dc:date>" + *date + "</dc:date>\n";
  opf += "<meta property=\"dcterms:modified\">" + std::string(modified) + "</meta>\n</metadata>\n<manifest>\n";
  opf += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
  opf += "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
  for (std::size_t c = 0; c < bodies.size(); ++c)
    opf += "<item id=\"chapter-" + std::to_string(c + 1) + "\" href=\"" + chapter_file(c) +
           "\" media-type=\"application/xhtml+xml\"/>\n";
  for (std::size_t i = 0; i < images.size(); ++i)
    opf += "<item id=\"image-" + std::to_string(i + 1) + "\" href=\"" + images[i].entry + "\" media-type=\"" +
           images[i].type + "\"/>\n";
  for (std::size_t i = 0; i < fonts.size(); ++i)
    opf +=
        "<item id=\"font-" + std::to_string(i + 1) + "\" href=\"" + fonts[i].first + "\" media-type=\"font/woff2\"/>\n";
  opf += "</manifest>\n<spine>\n";
  // The spine sets the reading order, and each idref must repeat a chapter id from the manifest.
  for (std::size_t c = 0; c < bodies.size(); ++c) opf += "<itemref idref=\"chapter-" + std::to_string(c + 1) + "\"/>\n";
  opf += "</spine>\n</package>\n";

  std::string nav_body = "<nav epub:type=\"toc\" id=\"toc\">\n<h1>Contents</h1>\n" + nav_list(nav) + "\n</nav>";

  ZipBuilder zip;
  // Readers recognise the format from this entry's bytes at a fixed place near the start of the
  // file, so nothing may be added before it or compress it.
  zip.add("mimetype", "application/epub+zip", true);
  zip.add("META-INF/container.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
          "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
          "</rootfiles>\n</container>\n");
  zip.add("OEBPS/content.opf", std::move(opf));
  zip.add("OEBPS/nav.xhtml", xhtml_page(title, lang, nav_body, true));
  zip.add("OEBPS/style.css", std::move(css));
  for (std::size_t c = 0; c < bodies.size(); ++c) {
    const std::string& chapter_title = book.chapters()[c].title.empty() ? title : book.chapters()[c].title;
    zip.add("OEBPS/" + chapter_file(c), xhtml_page(chapter_title, lang, bodies[c], false));
  }
  // The bytes are moved out, so this must come after the manifest, and the images cannot be used
  // afterwards.
  for (Image& image : images) zip.add("OEBPS/" + image.entry, std::move(image.bytes));
  for (auto& [entry, data] : fonts) zip.add("OEBPS/" + entry, std::string(data));
  return zip.finish();
}

PackageWritten export_epub(const std::string& path, const std::string& dest) {
  if (dest.empty()) throw CommandError("No destination given");
  std::error_code ec;
  // Also catches a link or another spelling that leads to the same file. When the destination does
  // not exist yet, the call reports an error through ec and returns false, and the export goes on.
  if (std::filesystem::equivalent(path, dest, ec)) throw CommandError("The book cannot replace the document itself");
  std::string bytes = read_document(path);
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  // The stamp ends in "Z", so it has to be UTC and not local time.
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string book = build_epub(bytes, path, stamp);
  try {
    fs::write_file_atomic(dest, book);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to write file: ") + e.what());
  }
  return {dest, book.size()};
}

}  // namespace quiren
