#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

#include "formats/format_error.h"
#include "formats/parsed_content.h"

namespace quiren {

// Parses a whole document: its bytes and the path as the caller holds it. Throws FormatError.
// Parsers keep no state and never touch the file system.
using ParseFn = ParsedContent (*)(std::string_view bytes, std::string_view path);

// A document being read in pieces. Calling it hands out the next piece (an empty view is the
// end); read() instead copies the next bytes into a buffer of the caller's, for a format that
// passes the pieces on to another thread and so needs buffers of its own. The two take from the
// same text: a piece handed out is not read again. It is made either from a function handing
// out pieces (tests, texts in memory) or, with reading(), from one filling buffers (a file).
class ChunkSource {
 public:
  using Pieces = std::function<std::string_view()>;
  using Reader = std::function<std::size_t(char* into, std::size_t max)>;
  using ReaderAt = std::function<std::size_t(std::uint64_t offset, char* into, std::size_t max)>;

  template <class F>
  requires std::is_invocable_r_v<std::string_view, F&> ChunkSource(F pieces)
      : pieces_(std::move(pieces)) {}  // NOLINT(google-explicit-constructor)
  // A source filling buffers; `expected_size` is the size the file had when it was opened.
  // `read_at`, when given, reads the same text at any offset without moving on the pieces, so
  // that a format may read the part it has not yet taken on several threads at once.
  static ChunkSource reading(Reader read, std::uint64_t expected_size, ReaderAt read_at = {});

  std::string_view operator()() const;
  // Up to `max` of the next bytes into `into`; 0 at the end.
  std::size_t read(char* into, std::size_t max) const;
  // What the whole document is likely to weigh: the size of its file when it was opened, or 0
  // when nothing is known. A hint for choosing how to read it, never a limit.
  std::uint64_t expected_size() const { return expected_size_; }
  // Whether read_at() may be used, and up to `max` bytes at `offset` (0 past the end).
  bool reads_at() const { return static_cast<bool>(reader_at_); }
  std::size_t read_at(std::uint64_t offset, char* into, std::size_t max) const { return reader_at_(offset, into, max); }

 private:
  ChunkSource() = default;
  Pieces pieces_;
  Reader reader_;
  ReaderAt reader_at_;
  std::uint64_t expected_size_ = 0;
  mutable std::string_view left_;           // what read() has not yet taken of the last piece
  mutable std::unique_ptr<char[]> buffer_;  // the pieces of a reading source
  mutable std::size_t buffer_size_ = 0;
};

// Parses a document that arrives in pieces, for a format that needs only part of a large file
// in memory. Gives what ParseFn gives for the whole text; throws FormatError.
using StreamFn = ParsedContent (*)(const ChunkSource& next, std::string_view path);

// One document format: what the page is told about it, the extensions it is detected by and
// its parser. `stream` is set only for formats that can read a file piece by piece.
struct FormatDescriptor {
  std::string_view id;
  std::string_view name;
  std::span<const std::string_view> extensions;  // lower case, without the dot
  std::string_view icon;
  ParseFn parse;
  StreamFn stream = nullptr;
};

// Strict UTF-8 check shared by the parsers; throws the Encoding error with `prefix` before
// the standard description of the first invalid spot.
void require_utf8(std::string_view bytes, std::string_view prefix = "");

}  // namespace quiren
