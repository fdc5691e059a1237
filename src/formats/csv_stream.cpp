/*
 * Parses a CSV from chunks by growing a prefix until it settles the table; later chunks are only
 * validated. At the end, bad UTF-8 is reported even if a table was already built.
 */
#include "formats/csv_stream.h"

#include "formats/format_error.h"
#include "formats/parsers.h"

namespace quiren {

CsvStreamParser::CsvStreamParser(std::string_view path) : tsv_(is_tsv_path(path)) {}

bool CsvStreamParser::feed(std::string_view chunk) {
  if (!validator_.feed(chunk)) return false;
  if (table_) return true;
  sniffer_.feed(chunk);
  prefix_.append(chunk);
  // Retry only when the prefix has doubled, so the re-reads cost at most as much again.
  if (prefix_.size() >= next_try_) {
    try_settle();
    next_try_ = prefix_.size() * 2;
  }
  return true;
}

void CsvStreamParser::try_settle() {
  // Before the sample is full, later text could still change the delimiter and so the whole table.
  if (!tsv_ && !sniffer_.done()) return;
  const char delimiter = tsv_ ? '\t' : sniffer_.delimiter();
  table_ = read_csv_table(prefix_, delimiter, false);
  // Swapping frees the buffer; clear() could keep its capacity.
  if (table_) std::string().swap(prefix_);
}

ParsedContent CsvStreamParser::finish() {
  if (auto err = validator_.finish()) throw FormatError::encoding(err->describe());
  if (!table_) table_ = read_csv_table(prefix_, tsv_ ? '\t' : sniffer_.delimiter(), true);
  return std::move(*table_).to_content();
}

ParsedContent parse_csv_stream(const ChunkSource& next, std::string_view path) {
  CsvStreamParser parser(path);
  for (std::string_view chunk = next(); !chunk.empty(); chunk = next())
    if (!parser.feed(chunk)) break;
  return parser.finish();
}

}  // namespace quiren
