#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/format.h"

namespace quiren {

// Where every line of a text file starts, so that any run of lines can be read without holding
// the file: one 8-byte offset a line, found in one streaming pass. Lines are cut the way the
// line count sees them: "\n" ends a line, a "\r" right before it belongs to the line end, a lone
// "\r" stays in the line, and a final piece without "\n" is a line only when it is not empty.
struct TextIndex {
  std::uint64_t file_size = 0;
  std::vector<std::uint64_t> starts;

  std::uint64_t line_count() const { return starts.size(); }
  // The byte range of line `line` with its line end.
  std::uint64_t line_begin(std::uint64_t line) const { return starts[line]; }
  std::uint64_t line_end(std::uint64_t line) const { return line + 1 < starts.size() ? starts[line + 1] : file_size; }
};

// Reports how far a long pass has come: bytes done out of a total.
using TextProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Builds the index of the file at `path`, checking that it is UTF-8 all through. Invalid text
// throws FormatError::encoding with `error_prefix` before the description of the first invalid
// spot (the words each format's whole-file parser uses); a file that cannot be read throws
// CommandError "Failed to read file: {os error}".
TextIndex build_text_index(const std::string& path, std::string_view error_prefix = "",
                           const TextProgress& progress = {});

// The same for a text held in memory (for tests and small inputs).
TextIndex build_text_index_from_text(std::string_view text, std::string_view error_prefix = "");

// One line as a window hands it out: its text without the line end, cut to at most a given
// number of bytes at a character boundary when it is longer.
struct WindowLine {
  std::string text;
  bool cut = false;
};

// An indexed text file: lines are read on demand through the offsets. The file must not change
// while it is used; the caller checks its size and time before reuse.
class TextFile {
 public:
  TextFile(std::string path, TextIndex index) : path_(std::move(path)), index_(std::move(index)) {}

  const std::string& path() const { return path_; }
  const TextIndex& index() const { return index_; }

  // Lines [start, start + count) that exist, each cut to `max_line_bytes`.
  std::vector<WindowLine> read_lines(std::uint64_t start, std::uint64_t count, std::size_t max_line_bytes) const;

  // One match of a search: the line (0-based) and which match within that line (from 0).
  struct Match {
    std::uint64_t line = 0;
    std::uint32_t ordinal = 0;
  };
  // Non-overlapping matches of `query` in file order, at most `max_matches` of them (`more`
  // tells whether the search stopped there). Without `case_sensitive`, letters are compared
  // case-folded. A query holding a line end matches nothing: matches never span lines.
  std::vector<Match> search(std::string_view query, bool case_sensitive, std::size_t max_matches, bool& more) const;

 private:
  std::string path_;
  TextIndex index_;
};

// The head of a text read in pieces, for the capped open_file reply: the whole text is checked
// as UTF-8 and its lines counted, but only the first `cap` bytes are kept, cut back to the last
// line end in them (or to a character boundary when there is none).
struct TextHead {
  std::string head;
  std::uint64_t total_bytes = 0;
  std::size_t line_count = 0;
  bool truncated = false;
};
// Throws FormatError::encoding with `error_prefix` as build_text_index does.
TextHead read_text_head(const ChunkSource& next, std::size_t cap, std::string_view error_prefix = "");

// The longest prefix of `text` no longer than `max_bytes` that does not end inside a UTF-8
// character (the text must be valid UTF-8).
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace quiren
