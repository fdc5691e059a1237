#include "formats/csv_stream.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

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

// From this size on, a file's UTF-8 check reads the file on threads of its own.
constexpr std::uint64_t kCheckedBeside = std::uint64_t{16} << 20;

// The file at `path` opened again for the check, when it is large enough to gain from it.
std::optional<fs::RegularFile> open_for_check(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) < kCheckedBeside)
    return std::nullopt;
  try {
    return std::optional<fs::RegularFile>(std::in_place, path);
  } catch (const fs::IoError&) {
    return std::nullopt;  // the pieces still come from the file opened before
  }
}

}  // namespace

ParsedContent parse_csv_stream(const ChunkSource& next, std::string_view path) {
  CsvStreamParser parser(path);
  const std::string name(path);
  std::optional<fs::RegularFile> file = open_for_check(name);
  if (!file) {
    for (std::string_view chunk = next(); !chunk.empty(); chunk = next())
      if (!parser.feed(chunk)) break;
    return parser.finish();
  }

  // A large file is checked as UTF-8 by threads reading it on their own (two halves at once)
  // while this one builds the table from the pieces: reading from the page cache costs less
  // than checking, so the open takes about as long as reading the file once. Once the table is
  // whole the pieces are no longer needed.
  utf8::StreamValidator validator;
  std::atomic<bool> invalid{false};
  std::string read_error;
  std::thread checker([&] {
    try {
      if (!validator.feed_file(*file, 0)) invalid = true;
    } catch (const fs::IoError& e) {
      read_error = e.what();
      invalid = true;
    }
  });
  struct JoinOnExit {
    std::thread& thread;
    ~JoinOnExit() {
      if (thread.joinable()) thread.join();
    }
  } join_on_exit{checker};
  for (std::string_view chunk = next(); !chunk.empty(); chunk = next())
    if (parser.feed_table(chunk) || invalid.load(std::memory_order_relaxed)) break;
  checker.join();
  if (!read_error.empty()) throw CommandError("Failed to read file: " + read_error);
  return parser.finish_checked(validator.finish());
}

}  // namespace quiren
