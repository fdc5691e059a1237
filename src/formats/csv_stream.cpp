#include "formats/csv_stream.h"

#include "formats/format_error.h"
#include "formats/parsers.h"
#include "util/piece_relay.h"

namespace quiren {

CsvStreamParser::CsvStreamParser(std::string_view path) : tsv_(is_tsv_path(path)) {
  if (tsv_) builder_.emplace('\t');
}

bool CsvStreamParser::feed(std::string_view chunk) {
  if (!validator_.feed(chunk)) return false;
  feed_table(chunk);
  return true;
}

bool CsvStreamParser::feed_table(std::string_view chunk) {
  if (table_done_) return true;
  if (builder_) {
    table_done_ = builder_->feed(chunk);
    return table_done_;
  }
  sniffer_.feed(chunk);
  prefix_.append(chunk);
  if (sniffer_.done()) {
    builder_.emplace(sniffer_.delimiter());
    table_done_ = builder_->feed(prefix_);
    std::string().swap(prefix_);
  }
  return table_done_;
}

ParsedContent CsvStreamParser::finish() {
  return finish_checked(validator_.finish());
}

ParsedContent CsvStreamParser::finish_checked(const std::optional<utf8::DecodeError>& invalid) {
  if (invalid) throw FormatError::encoding(invalid->describe());
  if (!builder_) {
    builder_.emplace(sniffer_.delimiter());
    builder_->feed(prefix_);
  }
  return std::move(*builder_).finish().to_content();
}

namespace {

// From this size on, a file's UTF-8 check runs on a thread of its own beside the table.
constexpr std::uint64_t kCheckedBeside = std::uint64_t{16} << 20;

}  // namespace

ParsedContent parse_csv_stream(const ChunkSource& next, std::string_view path) {
  CsvStreamParser parser(path);
  if (next.expected_size() < kCheckedBeside) {
    for (std::string_view chunk = next(); !chunk.empty(); chunk = next())
      if (!parser.feed(chunk)) break;
    return parser.finish();
  }

  // A large file is read once, and each piece goes both to the table and to the UTF-8 check, each
  // on a thread of its own: the check costs about what reading the file from the page cache
  // costs, so the open takes about as long as reading the file once. An invalid spot ends the
  // reading at once. Once the table is whole, what is left is only checked, reading the open
  // file's two halves at once where the source allows it.
  utf8::StreamValidator validator;
  bool valid = true;
  const std::uint64_t taken = relay_pieces(
      [&](char* into, std::size_t max) { return next.read(into, max); },
      [&](std::string_view piece) { return !parser.feed_table(piece); },
      [&](std::string_view piece) { return valid = validator.feed(piece); },
      next.reads_at()
          ? PieceReaderAt([&](std::uint64_t at, char* into, std::size_t max) { return next.read_at(at, into, max); })
          : PieceReaderAt());
  if (valid && parser.table_done()) {
    if (next.reads_at()) {
      validator.feed_at([&](std::uint64_t at, char* into, std::size_t max) { return next.read_at(at, into, max); },
                        next.expected_size(), taken);
    } else {
      for (std::string_view chunk = next(); !chunk.empty(); chunk = next())
        if (!validator.feed(chunk)) break;
    }
  }
  return parser.finish_checked(validator.finish());
}

}  // namespace quiren
