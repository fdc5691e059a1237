#pragma once
#include <cmark-gfm.h>

#include <optional>
#include <string_view>
#include <vector>

#include "formats/parsed_content.h"

namespace quiren::markdown {

// The table of contents from a plain CommonMark reading of the body: every heading in order,
// with its plain text and slug. Without extensions, "{#id}" stays heading text and "[^1]"
// reads as a bracketed label, so entries keep what the reader literally wrote.
std::vector<TocEntry> build_toc(std::string_view body);
// Appends the contents of `plain`, a tree (or a piece's tree) of the plain CommonMark reading.
void append_toc(cmark_node* plain, std::vector<TocEntry>& toc);

// The same contents, taken from `extended`, the tree of `body` read with the extensions, when
// that reading cannot differ from the plain one in what is a heading or in a heading's text;
// nullopt when it might (tables, footnotes, a task item's first line), and then only
// `build_toc` gives the answer. A heading whose line holds what an inline extension reacts to
// ("~", "$", a bare address) is read again on its own lines without extensions.
// `rewritten` is what `parse` said of the text it was given.
std::optional<std::vector<TocEntry>> toc_from_extended_tree(cmark_node* extended, std::string_view body,
                                                            bool rewritten);

}  // namespace quiren::markdown
