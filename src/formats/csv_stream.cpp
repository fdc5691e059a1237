#include "formats/csv_stream.h"

#include "formats/format_error.h"
#include "formats/parsers.h"

namespace quiren {

CsvStreamParser::CsvStreamParser(std::string_view path) : tsv_(is_tsv_path(path)) {
  if (tsv_) builder_.emplace('\t');
}

bool CsvStreamParser::feed(std::string_view chunk) {
  if (!validator_.feed(chunk)) return false;
  if (table_done_) return true;
  if (builder_) {
    table_done_ = builder_->feed(chunk);
    return true;
  }
  sniffer_.feed(chunk);
  prefix_.append(chunk);
  if (sniffer_.done()) {
    builder_.emplace(sniffer_.delimiter());
    table_done_ = builder_->feed(prefix_);
    std::string().swap(prefix_);
  }
  return true;
}

ParsedContent CsvStreamParser::finish() {
  if (auto err = validator_.finish()) throw FormatError::encoding(err->describe());
  if (!builder_) {
    builder_.emplace(sniffer_.delimiter());
    builder_->feed(prefix_);
  }
  return std::move(*builder_).finish().to_content();
}

ParsedContent parse_csv_stream(const ChunkSource& next, std::string_view path) {
  CsvStreamParser parser(path);
  for (std::string_view chunk = next(); !chunk.empty(); chunk = next())
    if (!parser.feed(chunk)) break;
  return parser.finish();
}

}  // namespace quiren
