#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv_index.h"

namespace quiren {

// One condition of the table's filter row. All conditions of a filter must hold.
struct CsvFilter {
  enum class Op { Contains, Equals, Range };
  std::size_t column = 0;
  Op op = Op::Contains;
  std::string text;           // Contains (ignoring ASCII case) and Equals (exact)
  std::optional<double> min;  // Range: cells that are numbers within [min, max]
  std::optional<double> max;
};

// An indexed CSV file: rows are read on demand through the offsets, so the memory held is
// the index and whatever a caller asks for. The file must not change while it is used; the
// caller checks its size and time before reuse.
class CsvFile {
 public:
  CsvFile(std::string path, CsvIndex index) : path_(std::move(path)), index_(std::move(index)) {}

  const std::string& path() const { return path_; }
  const CsvIndex& index() const { return index_; }

  // The cells of the given data rows (0-based), in the order asked. Each cell is capped as in
  // the table open_file gives (CsvTable::kMaxCellBytes, cut on a character); `cells_truncated`,
  // when given, is set when one was. A record as long as the file is read in pieces, so a
  // window holds only what it shows.
  std::vector<std::vector<std::string>> read_rows(const std::vector<std::uint32_t>& rows,
                                                  bool* cells_truncated = nullptr) const;

  // Every data row in sorted order of one column, as the table view compares cells: numbers
  // (an empty cell counts as 0) by value before texts in the locale's collation; descending
  // is the reverse; equal rows keep their file order.
  std::vector<std::uint32_t> sorted(std::size_t column, bool ascending, const CsvProgress& progress = {}) const;

  // Which rows of `order` pass every filter, keeping their order.
  std::vector<std::uint32_t> filtered(const std::vector<std::uint32_t>& order, const std::vector<CsvFilter>& filters,
                                      const CsvProgress& progress = {}) const;

 private:
  // Reads data rows [first, stop) in runs of whole records of a few megabytes and calls
  // fn(row, last, base, piece) for each run: rows [row, last) whose text starts at file offset
  // `base` in `piece`.
  template <typename Fn>
  void for_each_piece(std::uint64_t first, std::uint64_t stop, Fn&& fn, const CsvProgress& progress) const;

  std::string path_;
  CsvIndex index_;
};

// Field `column` of one record's text, read as CsvReader reads it (empty when the record is
// shorter). An unquoted cell is a view into `record`; a quoted one is unescaped into `scratch`.
// Exposed for tests.
std::string_view csv_cell(std::string_view record, char delimiter, std::size_t column, std::string& scratch);

// Whether one row passes the filters (exposed for tests).
bool csv_row_matches(const std::vector<std::string>& fields, const std::vector<CsvFilter>& filters);

}  // namespace quiren
