#include "formats/csv_stream.h"

#include <sys/stat.h>

#include "formats/format_error.h"
#include "formats/parsers.h"
#include "util/error.h"
#include "util/fs.h"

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

bool CsvStreamParser::check_rest_of_file(const std::string& path, std::uint64_t offset) {
  if (!table_done_) return false;
  std::optional<fs::RegularFile> file;
  try {
    file.emplace(path);
  } catch (const fs::IoError&) {
    return false;  // the pieces still come from the file opened before
  }
  // A file now shorter than what was read is not the one the pieces came from.
  if (file->size_at_open() < offset) return false;
  try {
    validator_.feed_file(*file, offset);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to read file: ") + e.what());
  }
  return true;
}

ParsedContent parse_csv_stream(const ChunkSource& next, std::string_view path) {
  // Past this much, the rest of a large table is checked straight from the file on two threads.
  constexpr std::uint64_t kRestFromFile = std::uint64_t{16} << 20;
  CsvStreamParser parser(path);
  const std::string name(path);
  std::uint64_t taken = 0;
  bool tried_file = false;
  for (std::string_view chunk = next(); !chunk.empty(); chunk = next()) {
    taken += chunk.size();
    if (!parser.feed(chunk)) break;
    if (!tried_file && parser.table_done()) {
      tried_file = true;
      struct stat st {};
      if (::stat(name.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= taken + kRestFromFile &&
          parser.check_rest_of_file(name, taken))
        break;
    }
  }
  return parser.finish();
}

}  // namespace quiren
