#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

namespace quiren {

// Fills a buffer with the next bytes of a text (at most `max`); 0 at its end.
using PieceReader = std::function<std::size_t(char* into, std::size_t max)>;
// Takes the next piece of a text; false once it needs no more.
using PieceConsumer = std::function<bool(std::string_view piece)>;

// Reads a text once, a piece at a time, for two passes that each see every piece in order,
// each on a thread of its own while the calling thread reads. Reading a file from the page
// cache costs about as much as a pass over it, so the three side by side take about as long as
// the slowest of them, where each pass reading the file itself would copy it twice.
//
// Once either pass declines more, reading stops: `back` still takes the pieces read before
// `front` declined (so it has seen at least what `front` saw), `front` gets nothing after `back`
// declined. Returns once the text has ended or reading stopped and neither pass is still
// working; the caller may go on reading where the relay stopped. An exception from `read` or from a pass stops the
// others and reaches the caller. Memory is a fixed ring of pieces, whatever the length of the text.
void relay_pieces(const PieceReader& read, const PieceConsumer& front, const PieceConsumer& back);

}  // namespace quiren
