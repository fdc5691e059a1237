#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/csv_sniff.h"
#include "formats/csv_table.h"
#include "util/utf8.h"

namespace quiren {

// Reads a CSV document that arrives in pieces, for files too large to hold whole. The text is
// kept only until the delimiter is known (the first five lines); from then on the table is
// built as the pieces pass, holding just the capped cells it shows, and once the row cap is
// reached the rest is only checked to be UTF-8. The result equals what parse_csv gives for the
// whole text.
class CsvStreamParser {
 public:
  explicit CsvStreamParser(std::string_view path);

  // Feeds the next piece; returns false once more input can no longer change the outcome
  // (an invalid UTF-8 spot was found).
  bool feed(std::string_view chunk);
  // Whether the table is whole, so that the rest of the input is only checked as UTF-8.
  bool table_done() const { return table_done_; }
  // Once the table is whole, checks the rest of the file at `path`, from `offset` on, straight
  // from the file (on two threads when much is left) instead of from the pieces; true when it
  // did, and the pieces need not be fed any more. Throws CommandError when the file cannot be
  // read.
  bool check_rest_of_file(const std::string& path, std::uint64_t offset);
  // Ends the input; throws FormatError like parse_csv.
  ParsedContent finish();

 private:
  bool tsv_;
  DelimiterSniffer sniffer_;
  utf8::StreamValidator validator_;
  std::string prefix_;  // the text while the delimiter is still being sniffed
  std::optional<CsvTableBuilder> builder_;
  bool table_done_ = false;
};

}  // namespace quiren
