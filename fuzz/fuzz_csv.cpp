// Any input gives a result or a FormatError, and reading it in pieces gives the same outcome
// as reading it whole; the index's scan and a sort's cell reads agree with the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv_index.h"
#include "formats/csv_query.h"
#include "formats/csv_reader.h"
#include "formats/csv_stream.h"
#include "formats/format_error.h"
#include "formats/parsers.h"

namespace {
std::string outcome_of(auto&& parse) {
  try {
    return quiren::Json(parse()).dump();
  } catch (const quiren::FormatError& e) {
    return e.what();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string whole = outcome_of([&] { return quiren::parse_csv(bytes, "fuzz.csv"); });
  std::string streamed = outcome_of([&] {
    quiren::CsvStreamParser stream("fuzz.csv");
    std::size_t piece = size > 0 ? (data[0] % 13) + 1 : 1;
    for (std::size_t at = 0; at < size; at += piece)
      if (!stream.feed(bytes.substr(at, piece))) break;
    return stream.finish();
  });
  if (whole != streamed) std::abort();

  // The index's block scan must find the records the byte rules find, however the text is cut
  // into pieces, and a sort's one-cell read must give the reader's cells.
  const char delimiter = size > 1 && data[1] % 2 ? ';' : ',';
  std::size_t widest_blocks = 0;
  std::size_t widest_bytes = 0;
  const std::size_t piece = size > 2 ? (data[2] % 100) + 1 : 0;
  if (quiren::scan_csv_records(bytes, delimiter, piece, false, widest_blocks) !=
          quiren::scan_csv_records(bytes, delimiter, 0, true, widest_bytes) ||
      widest_blocks != widest_bytes)
    std::abort();
  std::size_t start = 0;
  while (start < size && (bytes[start] == '\n' || bytes[start] == '\r')) ++start;
  std::vector<std::string> fields;
  quiren::CsvReader reader(bytes.substr(start), delimiter, true);
  if (reader.next(fields) == quiren::CsvReader::Status::Record) {
    std::string scratch;
    for (std::size_t column = 0; column <= fields.size(); ++column) {
      const std::string_view cell = quiren::csv_cell(bytes.substr(start), delimiter, column, scratch);
      if (cell != (column < fields.size() ? std::string_view(fields[column]) : std::string_view())) std::abort();
    }
  }
  return 0;
}
