#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quiren::fs {
class RegularFile;
}

namespace quiren::utf8 {

// Where strict decoding stopped: the valid prefix ends at `valid_up_to`; `error_len` is the
// length of the maximal invalid subpart, or empty when the input ends inside a sequence.
struct DecodeError {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;

  // "invalid utf-8 sequence of {n} bytes from index {i}" or
  // "incomplete utf-8 byte sequence from index {i}".
  std::string describe() const;
};

// Returns the first invalid spot, or nothing when the bytes are valid UTF-8.
std::optional<DecodeError> validate(std::string_view bytes);

inline bool is_valid(std::string_view bytes) {
  return !validate(bytes).has_value();
}

// Reads up to `max` bytes of a text at `offset` into `into`; 0 past its end.
using ReadAt = std::function<std::size_t(std::uint64_t offset, char* into, std::size_t max)>;

// Incremental validation for input that arrives in chunks (large files read in pieces).
// Memory stays constant: at most three bytes of an unfinished sequence are carried over.
class StreamValidator {
 public:
  // Feeds the next chunk; returns false once an invalid spot has been seen.
  bool feed(std::string_view chunk);
  // Feeds the bytes of `file` from `offset` to its end (read as RegularFile::read_at reads),
  // with the same outcome as feeding them in order. When at least `parallel_from` bytes are left,
  // the far half is read and checked on a second thread while this one does the near half: the
  // check of a file in the page cache costs more than reading it, so two threads reading their
  // own halves take about half the time. Returns false once an invalid spot has been seen.
  // Throws fs::IoError.
  bool feed_file(const fs::RegularFile& file, std::uint64_t offset, std::uint64_t parallel_from = 8 << 20);
  // The same for a text read through `read_at`, whose size is about `size`: the halves are
  // split by it, and the far one is read on until `read_at` gives 0.
  bool feed_at(const ReadAt& read_at, std::uint64_t size, std::uint64_t offset, std::uint64_t parallel_from = 8 << 20);
  // Ends the input; returns the first invalid spot, if any.
  std::optional<DecodeError> finish();

 private:
  std::string carry_;
  std::size_t consumed_ = 0;  // bytes before carry_
  std::optional<DecodeError> error_;
};

// Decodes one code point at `pos` of valid UTF-8 and advances `pos`.
char32_t next_code_point(std::string_view text, std::size_t& pos);
// Appends the UTF-8 encoding of `cp`.
void append_code_point(std::string& out, char32_t cp);

}  // namespace quiren::utf8
