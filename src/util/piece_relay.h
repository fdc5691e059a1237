#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quiren {

// Fills a buffer with the next bytes of a text (at most `max`); 0 at its end.
using PieceReader = std::function<std::size_t(char* into, std::size_t max)>;
// Fills a buffer with the bytes of a text at `offset` (at most `max`); fewer only at its end.
using PieceReaderAt = std::function<std::size_t(std::uint64_t offset, char* into, std::size_t max)>;
// Takes the next piece of a text; false once it needs no more.
using PieceConsumer = std::function<bool(std::string_view piece)>;

// Reads a text once, a piece at a time, for two passes that each see every piece in order,
// each on a thread of its own while the calling thread reads. Reading a file from the page
// cache costs about as much as a pass over it, so they take about as long as the slowest of
// them, where each pass reading the file itself would copy it twice. Given `read_at` (the same
// text read at offsets), the text is read through it instead of `read`, and with processors to
// spare a second thread reads every other piece, so that the copying is shared too.
//
// Once either pass declines more, reading stops: `back` still takes the pieces read before
// `front` declined (so it has seen at least what `front` saw), `front` gets nothing after `back`
// declined. Returns once the text has ended or reading stopped and no pass is still working,
// with the number of bytes `back` was given: the caller may go on reading from there. An
// exception from reading or from a pass stops the others and reaches the caller. Memory is a
// fixed ring of pieces, whatever the length of the text.
std::uint64_t relay_pieces(const PieceReader& read, const PieceConsumer& front, const PieceConsumer& back,
                           const PieceReaderAt& read_at = {});

}  // namespace quiren
