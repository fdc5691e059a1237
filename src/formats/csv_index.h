#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quiren {

// Where every record of a CSV file starts, so that any row can be read without holding the
// file: one 8-byte offset a record, found in one streaming pass that follows the same rules as
// CsvReader (quoted line ends stay inside their field, "\r\n" is one line end, empty lines make
// no record, a quote left open runs to the end of the file).
struct CsvIndex {
  char delimiter = ',';
  std::uint64_t file_size = 0;
  // offsets[0] is the header record; the data rows follow. Empty for an empty file.
  std::vector<std::uint64_t> offsets;
  std::vector<std::string> headers;
  // The widest record seen (ragged files have rows longer than their header).
  std::size_t column_count = 0;
  // Per column, whether every non-empty cell of the sampled rows is a number.
  std::vector<bool> numeric;

  std::uint64_t row_count() const { return offsets.empty() ? 0 : offsets.size() - 1; }
  // The byte range of data row `row` (0-based, the header not counted).
  std::uint64_t row_begin(std::uint64_t row) const { return offsets[row + 1]; }
  std::uint64_t row_end(std::uint64_t row) const { return row + 2 < offsets.size() ? offsets[row + 2] : file_size; }
};

// Reports how far a long pass has come: bytes (or rows) done out of a total. It may be called
// from a thread of the pass's own.
using CsvProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Builds the index of the file at `path`. The delimiter is a tab for ".tsv" and sniffed
// otherwise. Throws FormatError for text that is not UTF-8 and CommandError when the file
// cannot be read.
CsvIndex build_csv_index(const std::string& path, const CsvProgress& progress = {});

// Builds the index of a text held in memory (the same rules; for tests and small inputs).
CsvIndex build_csv_index_from_text(std::string_view text, std::string_view path);

// Where the records of `text` start and how wide the widest is, scanned in pieces of `piece`
// bytes either by whole blocks (as the index is built) or one byte at a time. Exposed for
// tests: the two ways must agree on every text.
std::vector<std::uint64_t> scan_csv_records(std::string_view text, char delimiter, std::size_t piece, bool bytewise,
                                            std::size_t& widest);

// A number as the table understands one: optional sign, digits with an optional fraction or a
// fraction alone, an optional exponent; spaces around it are allowed.
bool parse_csv_number(std::string_view text, double& out);

}  // namespace quiren
