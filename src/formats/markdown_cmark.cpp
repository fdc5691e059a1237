#include "formats/markdown_cmark.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm/node.h>
#include <cmark-gfm/parser.h>
#include <cmark-gfm/references.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "formats/markdown_math.h"
#include "formats/markdown_table_cap.h"

// The extensions library exports its node kinds but installs no header that declares them.
extern "C" {
// These are variables filled in at registration, not constants, so they cannot serve as case
// labels in a switch.
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace quiren::markdown {

namespace {

void register_extensions() {
  // Registration fills a global list; doing it once keeps parsers on several threads safe.
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// Walks the inline content of `node`, appending what `keep` says each leaf contributes.
template <typename Leaf>
std::string collect_text(cmark_node* node, Leaf leaf) {
  std::string out;
  cmark_iter* it = cmark_iter_new(node);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    // A container is reported on entry and again on exit; taking entries alone visits each node
    // once.
    if (ev != CMARK_EVENT_ENTER) continue;
    // The callback gets containers as well as leaves, the starting node included, and must choose
    // by type.
    leaf(cmark_iter_get_node(it), out);
  }
  cmark_iter_free(it);
  return out;
}

}  // namespace

Parser new_parser(Dialect dialect, cmark_mem* mem) {
  register_extensions();
  int options = CMARK_OPT_DEFAULT;
  if (dialect == Dialect::Gfm) options |= CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
  Parser parser(mem ? cmark_parser_new_with_mem(options, mem) : cmark_parser_new(options));
  if (dialect == Dialect::Gfm) {
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
      cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension(name));
    cmark_parser_attach_syntax_extension(parser.get(), math_extension());
  }
  return parser;
}

namespace {

void give_definitions(cmark_parser* parser, const LinkDefinitions& definitions) {
  // Entered as the parser enters its own (a list, newest first, each with its age); a label
  // defined twice resolves to the older entry, so these come before any of the text's.
  cmark_map* map = parser->refmap;
  cmark_mem* mem = map->mem;
  auto copy = [mem](const std::string& s) {
    auto* data = static_cast<unsigned char*>(mem->calloc(s.size() + 1, 1));
    std::memcpy(data, s.c_str(), s.size() + 1);
    return data;
  };
  for (const LinkDefinition& d : definitions) {
    auto* ref = static_cast<cmark_reference*>(mem->calloc(1, sizeof(cmark_reference)));
    ref->entry.label = copy(d.label);
    ref->url = {copy(d.url), static_cast<bufsize_t>(d.url.size()), 1};
    ref->title = {copy(d.title), static_cast<bufsize_t>(d.title.size()), 1};
    ref->entry.age = map->size;
    ref->entry.next = map->refs;
    map->refs = &ref->entry;
    map->size++;
  }
}

}  // namespace

LinkDefinitions taken_definitions(cmark_parser* parser) {
  LinkDefinitions out;
  for (cmark_map_entry* e = parser->refmap->refs; e; e = e->next) {
    auto* ref = reinterpret_cast<cmark_reference*>(e);
    auto text = [](const cmark_chunk& c) {
      return c.data ? std::string(reinterpret_cast<const char*>(c.data), static_cast<std::size_t>(c.len))
                    : std::string();
    };
    out.push_back({reinterpret_cast<const char*>(e->label), text(ref->url), text(ref->title)});
  }
  std::reverse(out.begin(), out.end());  // the order they were made in
  return out;
}

Document parse_unchanged(std::string_view text, Dialect dialect, cmark_mem* mem, const LinkDefinitions* definitions) {
  Parser parser = new_parser(dialect, mem);
  if (definitions) give_definitions(parser.get(), *definitions);
  cmark_parser_feed(parser.get(), text.data(), text.size());
  return Document(cmark_parser_finish(parser.get()));
}

Document parse_for_contents(std::string_view text, cmark_mem* mem, const LinkDefinitions* definitions) {
  Parser parser = new_parser(Dialect::Core, mem);
  if (definitions) give_definitions(parser.get(), *definitions);
  cmark_parser_feed(parser.get(), text.data(), text.size());
  // Every block but the last open ones is closed now, its link definitions taken. The closed
  // paragraphs are never looked at again by the parser, and the contents need none of them, so
  // their inline content (most of a document) is never read.
  cmark_node* n = cmark_node_first_child(parser->root);
  while (n) {
    cmark_node* next = nullptr;
    bool closed_paragraph = cmark_node_get_type(n) == CMARK_NODE_PARAGRAPH && (n->flags & CMARK_NODE__OPEN) == 0;
    if (!closed_paragraph && n->first_child) {
      next = n->first_child;
    } else {
      // Climb to the next node in document order before `n` may go.
      for (cmark_node* at = n; at && at != parser->root && !next; at = at->parent) next = at->next;
    }
    if (closed_paragraph) cmark_node_free(n);
    n = next;
  }
  return Document(cmark_parser_finish(parser.get()));
}

Document parse(std::string_view text, Dialect dialect, bool* rewritten) {
  std::optional<std::string> capped = dialect == Dialect::Gfm ? cap_table_columns(text) : std::nullopt;
  if (capped) text = *capped;
  if (rewritten) *rewritten = capped.has_value();
  return parse_unchanged(text, dialect);
}

bool is_table(cmark_node* n) {
  return cmark_node_get_type(n) == CMARK_NODE_TABLE;
}
bool is_table_row(cmark_node* n) {
  return cmark_node_get_type(n) == CMARK_NODE_TABLE_ROW;
}
bool is_table_cell(cmark_node* n) {
  return cmark_node_get_type(n) == CMARK_NODE_TABLE_CELL;
}
bool is_strikethrough(cmark_node* n) {
  return cmark_node_get_type(n) == CMARK_NODE_STRIKETHROUGH;
}

bool is_task_item(cmark_node* n) {
  // A task item has the same node type as an ordinary list item; only the type string supplied by
  // the extension tells them apart.
  if (cmark_node_get_type(n) != CMARK_NODE_ITEM) return false;
  const char* kind = cmark_node_get_type_string(n);
  return kind && std::strcmp(kind, "tasklist") == 0;
}

bool task_item_checked(cmark_node* n) {
  return cmark_gfm_extensions_get_tasklist_item_checked(n);
}

char table_alignment(cmark_node* table, int index) {
  // The alignment array has one entry per column, so the index is checked before it is read.
  if (index < 0 || index >= cmark_gfm_extensions_get_table_columns(table)) return 0;
  const std::uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(table);
  return aligns ? static_cast<char>(aligns[index]) : '\0';
}

bool table_row_is_header(cmark_node* row) {
  return cmark_gfm_extensions_get_table_row_is_header(row) != 0;
}

// A heading written over two lines as One and Two gives OneTwo, since breaks add nothing.
std::string heading_text(cmark_node* heading) {
  return collect_text(heading, [](cmark_node* n, std::string& out) {
    auto type = cmark_node_get_type(n);
    if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) {
      if (const char* lit = cmark_node_get_literal(n)) out += lit;
    }
  });
}

std::string plain_text(cmark_node* node) {
  return collect_text(node, [](cmark_node* n, std::string& out) {
    auto type = cmark_node_get_type(n);
    if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE) {
      if (const char* lit = cmark_node_get_literal(n)) out += lit;
    } else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
      // A break becomes a space here, so One and Two on separate lines give One Two.
      out += ' ';
    }
  });
}

}  // namespace quiren::markdown
