#pragma once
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
  // Ends the input; throws FormatError like parse_csv.
  ParsedContent finish();

  // The same for a caller that checks the text as UTF-8 itself: feed_table() only builds the
  // table and returns true once it is whole (more text changes nothing), and finish_checked()
  // takes the check's outcome.
  bool feed_table(std::string_view chunk);
  // Whether the table is whole: feed_table() has returned true.
  bool table_done() const { return table_done_; }
  ParsedContent finish_checked(const std::optional<utf8::DecodeError>& invalid);

 private:
  bool tsv_;
  DelimiterSniffer sniffer_;
  utf8::StreamValidator validator_;
  std::string prefix_;  // the text while the delimiter is still being sniffed
  std::optional<CsvTableBuilder> builder_;
  bool table_done_ = false;
};

}  // namespace quiren
