#pragma once
#include <cmark-gfm.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Thin ownership and lookup helpers over cmark-gfm, shared by the reader's Markdown parser and
// the export page.
namespace quiren::markdown {

struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
using Document = std::unique_ptr<cmark_node, NodeDeleter>;

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
using Parser = std::unique_ptr<cmark_parser, ParserDeleter>;

enum class Dialect {
  Core,  // plain CommonMark: no extensions, no footnotes
  Gfm,   // tables, strikethrough, task lists, bare-URL links, footnotes and $maths$; raw HTML kept
};

// `rewritten`, when given, tells whether the text went to the parser changed (a table too wide
// to parse in reasonable time has its pipes escaped first).
Document parse(std::string_view text, Dialect dialect, bool* rewritten = nullptr);
// A link definition as the parser keeps it: the label normalised, destination and title cleaned.
struct LinkDefinition {
  std::string label;
  std::string url;
  std::string title;
};
using LinkDefinitions = std::vector<LinkDefinition>;

// A parser of the dialect, its tree's memory from `mem` when given.
Parser new_parser(Dialect dialect, cmark_mem* mem = nullptr);
// The link definitions the parser has taken from the text fed so far, in the order met.
LinkDefinitions taken_definitions(cmark_parser* parser);

// The text parsed as it is, for a piece of a body that `parse` would not have changed; the
// tree's memory from `mem` when given. `definitions` (the whole body's, for a piece of it) are
// known to the parser ahead of the text's own, as those of the text before it would be.
Document parse_unchanged(std::string_view text, Dialect dialect, cmark_mem* mem = nullptr,
                         const LinkDefinitions* definitions = nullptr);

// The plain CommonMark reading of `text` for its contents: the block structure and the headings'
// inline content are read, link definitions included, but no paragraph's text (and lists may
// not know whether they are tight). Never for rendering.
Document parse_for_contents(std::string_view text, cmark_mem* mem = nullptr,
                            const LinkDefinitions* definitions = nullptr);

// Node kinds that the extensions register at run time.
bool is_table(cmark_node* n);
bool is_table_row(cmark_node* n);
bool is_table_cell(cmark_node* n);
bool is_strikethrough(cmark_node* n);
bool is_task_item(cmark_node* n);
bool task_item_checked(cmark_node* n);
// 'l', 'c', 'r' or 0 for column `index` of `table`.
char table_alignment(cmark_node* table, int index);
bool table_row_is_header(cmark_node* row);

// The plain text of a heading: literal text and inline-code contents in order; markup gives
// its inner text; raw HTML, line breaks and footnote references give nothing.
std::string heading_text(cmark_node* heading);
// The text of an image description or link label, for alt attributes.
std::string plain_text(cmark_node* node);

}  // namespace quiren::markdown
