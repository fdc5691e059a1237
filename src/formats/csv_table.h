#pragma once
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

// Reads the table from a text with a known delimiter. When `complete` is false the text is a
// prefix of the document and the answer is nothing if the prefix does not settle the table
// (the row cap was not reached inside it).
std::optional<CsvTable> read_csv_table(std::string_view text, char delimiter, bool complete);

}  // namespace quiren
