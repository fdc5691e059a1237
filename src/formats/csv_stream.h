#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "formats/csv_sniff.h"
#include "formats/csv_table.h"
#include "util/utf8.h"

namespace quiren {

// Reads a CSV document that arrives in pieces, for files too large to hold whole. Only the
// prefix that the table needs (the delimiter sample and the first records up to the row cap)
// is kept; everything after it is only checked to be UTF-8. The result equals what
// parse_csv gives for the whole text.
class CsvStreamParser {
 public:
  explicit CsvStreamParser(std::string_view path);

  // Feeds the next piece; returns false once more input can no longer change the outcome
  // (an invalid UTF-8 spot was found).
  bool feed(std::string_view chunk);
  // Ends the input; throws FormatError like parse_csv.
  ParsedContent finish();

 private:
  void try_settle();

  bool tsv_;
  DelimiterSniffer sniffer_;
  utf8::StreamValidator validator_;
  std::string prefix_;
  std::size_t next_try_ = 64 << 10;
  std::optional<CsvTable> table_;
};

}  // namespace quiren
