#pragma once
#include <cmark-gfm.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/markdown_cmark.h"

// Reading a long body in pieces, each parsed on its own, so that only one piece's tree is alive
// at a time. A piece ends with the line that opens the next one: after a blank line, at the left
// margin, an ATX heading or the first line of a paragraph. Once the parser has taken such a line
// as a new block of the document itself, every block before it is closed and nothing can reach
// past it (the blank line keeps it from being a lazy continuation, a setext underline or a table's
// delimiter row), so what follows reads exactly as it does for a parser that starts at that line.
// The text only says where such lines may be (a "# comment" or a word inside a fenced block looks
// the same); the parse of each piece confirms it (`closing_block`), and a piece that does not end
// that way is read again, longer.
namespace quiren::markdown {

struct PiecePlan {
  // Byte offsets of the lines where the body may be cut, in order: the piece before a cut ends
  // with that line, the piece after it starts there.
  std::vector<std::size_t> cuts;
  // Whether the body may hold link definitions. Their labels are seen from everywhere, so then
  // every piece is given the definitions of all (`piece_definitions`).
  bool definitions = false;
};

// Where `body` may be cut; nullopt when reading in pieces could differ from reading the whole
// whatever the cuts: a footnote label other than ASCII letters, digits, "-" and "_", or a lone
// carriage return. No cut falls between two mentions of one footnote label, so each piece
// resolves and numbers its footnotes as the whole body would, only counted from a later start.
std::optional<PiecePlan> piece_cuts(std::string_view body);

// The offset just past the line that starts at `at`, its line break included.
std::size_t line_end(std::string_view body, std::size_t at);

// The number of lines of a piece that ends with a line break.
int line_count(std::string_view piece);

// The block `document` (a parsed piece) ends with, when its line `last_line` was read as the start
// of a heading or paragraph of the document itself; nullptr otherwise. Footnote definitions,
// which the parser moves to the end, are passed over. The next piece writes that block.
cmark_node* closing_block(cmark_node* document, int last_line);

// Calls `piece(text, last)` for consecutive pieces of `body` of at least `size` bytes (the last
// one may be shorter or longer), each overlapping the next by its cut line. `piece` parses the
// text and says whether it ended as planned (`closing_block`); when it did not, nothing of it
// may be used, and the same stretch is offered again reaching further, after a few misses up to
// the end. For the last piece `last` is true and what `piece` returns is not asked.
void for_each_piece(std::string_view body, const std::vector<std::size_t>& cuts, std::size_t size,
                    const std::function<bool(std::string_view text, bool last)>& piece);

// The link definitions of `body` in the order the dialect's reading takes them, gathered piece
// by piece (each read for its blocks only, without finishing the parse), from `mem`.
LinkDefinitions piece_definitions(std::string_view body, const std::vector<std::size_t>& cuts, std::size_t size,
                                  Dialect dialect, cmark_mem* mem, const std::function<void()>& next_piece);

}  // namespace quiren::markdown
