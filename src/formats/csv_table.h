#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/parsed_content.h"

namespace quiren {

// The part of a CSV document the viewer gets: the header record and at most kMaxRows records
// after it, each cell at most kMaxCellBytes long. A quote left open swallows the rest of the
// file into one cell; the cap keeps that from becoming a reply as large as the file. Cut cells
// end on a whole UTF-8 character and the answer then carries `cells_truncated: true`.
struct CsvTable {
  static constexpr std::size_t kMaxRows = 5000;
  static constexpr std::size_t kMaxCellBytes = 64 << 10;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  bool cells_truncated = false;

  ParsedContent to_content() &&;
};

// Builds the same table from text that arrives in pieces, reading records as CsvReader does.
// It keeps only what the table shows: of any cell the first kMaxCellBytes and the few bytes
// after them that decide where a cut falls. A quote left open over a large file so costs one
// capped cell, not a copy of the file.
class CsvTableBuilder {
 public:
  // Without `first_is_header`, every record is a row (and no byte-order mark is looked for).
  explicit CsvTableBuilder(char delimiter, bool first_is_header = true)
      : delim_(delimiter), has_header_(!first_is_header) {}

  // Reads the next piece; true once the row cap is reached, after which more text changes
  // nothing.
  bool feed(std::string_view chunk);
  // Ends the input: a record still open ends with it.
  CsvTable finish() &&;

 private:
  void add(std::string_view run);
  void end_field();
  void end_record();

  char delim_;
  bool has_header_;
  bool between_ = true;  // before a record: line ends here are empty lines
  bool in_quotes_ = false;
  bool quote_pending_ = false;  // a quote inside quotes: closing, or the first of a doubled one
  bool field_start_ = true;
  bool done_ = false;
  std::string cell_;
  std::vector<std::string> fields_;
  CsvTable table_;
};

// Reads the table from a text with a known delimiter. When `complete` is false the text is a
// prefix of the document and the answer is nothing if the prefix does not settle the table
// (the row cap was not reached inside it).
std::optional<CsvTable> read_csv_table(std::string_view text, char delimiter, bool complete);

}  // namespace quiren
