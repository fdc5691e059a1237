#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/parsed_content.h"

namespace quiren {

// The part of a CSV document the viewer gets: the header record and at most kMaxRows records
// after it.
struct CsvTable {
  static constexpr std::size_t kMaxRows = 5000;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;

  ParsedContent to_content() &&;
};

// Reads the table from a text with a known delimiter. When `complete` is false the text is a
// prefix of the document and the answer is nothing if the prefix does not settle the table
// (the row cap was not reached inside it).
std::optional<CsvTable> read_csv_table(std::string_view text, char delimiter, bool complete);

}  // namespace quiren
