/*
 * Finds where CSV records start in one pass over the bytes, so rows can later be read from their
 * offsets without parsing from the top. The bytes are checked as UTF-8, gathered until the
 * delimiter is settled, then run through a state machine that carries over chunk borders and notes
 * offsets and the widest field count. The head of the text is afterwards parsed properly for
 * header names and numeric columns. A file and an in-memory text go through the same scanner, the
 * file in pieces and the text in one feed.
 */
#include "formats/csv_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "formats/csv_reader.h"
#include "formats/csv_sniff.h"
#include "formats/format_error.h"
#include "util/error.h"
#include "util/utf8.h"

namespace quiren {

namespace {

// Size of one read. It also bounds the search for a delimiter, which gives up waiting once four
// times this much is gathered.
constexpr std::size_t kChunk = 1 << 20;
// Rows looked at to decide a column's type: enough to be sure for real files, and read from
// the head of the file so that opening stays one pass.
constexpr std::size_t kTypeSample = 1000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The record scanner, fed in pieces. It only tracks where records start and how many fields
// they have; cell text is read later from the offsets.
class Scanner {
 public:
  explicit Scanner(char delimiter) : delim_(delimiter) {}

  void feed(std::string_view chunk, std::uint64_t base, std::vector<std::uint64_t>& offsets) {
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const char c = chunk[i];
      // A quote inside quotes can close the field or be the first of a pair, and the next byte
      // decides. Keeping that as state lets the pair be split across two chunks.
      if (quote_pending_) {
        quote_pending_ = false;
        if (c == '"') continue;  // a doubled quote: a literal one, still inside the quotes
        in_quotes_ = false;
        field_start_ = false;
        // Falls through: the byte after a closing quote is read as unquoted text.
      } else if (in_quotes_) {
        if (c == '"') quote_pending_ = true;
        continue;
      }
      // A record starts at its first byte that is not a line break: "a\r\n\nb" gives offsets 0 and
      // 4. That byte goes on to the tests below, so a leading delimiter still counts and "," makes
      // two fields.
      if (between_) {
        if (c == '\n' || c == '\r') continue;  // empty lines make no record
        between_ = false;
        offsets.push_back(base + i);
        field_start_ = true;
        fields_ = 1;
      }
      if (c == delim_) {
        field_start_ = true;
        ++fields_;
      } else if (c == '\n' || c == '\r') {
        // Either character ends the record. In a "\r\n" pair the "\n" then arrives between records
        // and is skipped.
        end_record();
      } else if (c == '"' && field_start_) {
        // A quote opens quoting only at the start of a field. In a"b it is ordinary text, and a
        // delimiter after it still separates.
        in_quotes_ = true;
        field_start_ = false;
      } else {
        field_start_ = false;
      }
    }
  }
  void finish() {
    // Closes a last record that has no line break, or whose quotes never closed. Its offset is
    // already stored, but without this its fields would be missing from the widest count.
    if (!between_) end_record();
  }
  std::size_t widest() const { return widest_; }

 private:
  void end_record() {
    between_ = true;
    if (fields_ > widest_) widest_ = fields_;
  }

  char delim_;
  bool between_ = true;
  bool in_quotes_ = false;
  bool quote_pending_ = false;
  bool field_start_ = true;
  std::size_t fields_ = 0;
  std::size_t widest_ = 0;
};

std::string os_message(const char* what) {
  // Saved first, because building the strings below may change errno.
  const int e = errno;
  return std::string(what) + ": " + std::strerror(e) + " (os error " + std::to_string(e) + ")";
}

// Reads the header and guesses column types from the text at the head of the file.
void read_head(CsvIndex& index, std::string_view head, bool complete) {
  CsvReader reader(head, index.delimiter, complete);
  std::vector<std::string> fields;
  // A text without a record leaves the headers and the numeric flags empty.
  if (reader.next(fields) != CsvReader::Status::Record) return;
  // The mark is cut from the header text alone. The scanner counted its three bytes, so the
  // offsets remain true file positions.
  if (!fields.empty() && fields[0].starts_with(kByteOrderMark)) fields[0].erase(0, kByteOrderMark.size());
  index.headers = std::move(fields);
  if (index.column_count < index.headers.size()) index.column_count = index.headers.size();
  std::vector<int> seen(index.column_count, 0);
  std::vector<bool> numeric(index.column_count, true);
  for (std::size_t n = 0; n < kTypeSample && reader.next(fields) == CsvReader::Status::Record; ++n) {
    // Short rows leave the remaining columns unjudged, and fields beyond the known columns are
    // ignored.
    for (std::size_t c = 0; c < fields.size() && c < numeric.size(); ++c) {
      double v = 0;
      // A blank cell is no evidence either way: it neither rules out a number nor counts as seen.
      if (fields[c].find_first_not_of(" \t") == std::string::npos) continue;
      ++seen[c];
      if (!parse_csv_number(fields[c], v)) numeric[c] = false;
    }
  }
  // A column of only empty cells says nothing: it is text.
  for (std::size_t c = 0; c < numeric.size(); ++c)
    if (seen[c] == 0) numeric[c] = false;
  index.numeric = std::move(numeric);
}

}  // namespace

bool parse_csv_number(std::string_view text, double& out) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return false;
  // The form is checked by hand because from_chars alone would accept "inf" and "nan" and would
  // stop quietly before trailing text. "+1.5e3", ".5" and "5." pass; "-", "1e" and "1,5" do not.
  std::size_t p = b;
  const bool plus = text[p] == '+';  // from_chars reads a '-' but not a '+'
  if (plus || text[p] == '-') ++p;
  std::size_t digits = 0;
  while (p < e && text[p] >= '0' && text[p] <= '9') ++p, ++digits;
  if (p < e && text[p] == '.') {
    ++p;
    while (p < e && text[p] >= '0' && text[p] <= '9') ++p, ++digits;
  }
  // Digits on both sides of the point are counted together, so a lone "." fails while either side
  // may be empty.
  if (digits == 0) return false;
  if (p < e && (text[p] == 'e' || text[p] == 'E')) {
    ++p;
    if (p < e && (text[p] == '+' || text[p] == '-')) ++p;
    std::size_t exp = 0;
    while (p < e && text[p] >= '0' && text[p] <= '9') ++p, ++exp;
    if (exp == 0) return false;
  }
  if (p != e) return false;
  auto [ptr, ec] = std::from_chars(text.data() + b + (plus ? 1 : 0), text.data() + e, out);
  // A well-formed number too large or too small for a double, such as "1e999", still counts as
  // numeric. In that case out keeps the value it had before the call.
  return ec == std::errc() || ec == std::errc::result_out_of_range;
}

CsvIndex build_csv_index(const std::string& path, const CsvProgress& progress) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CommandError(os_message("Failed to read file"));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw CommandError(os_message("Failed to read file"));
  if (S_ISDIR(st.st_mode)) {
    // Opening a folder for reading succeeds, so the error is set by hand to give the message a
    // failed read would give.
    errno = EISDIR;
    throw CommandError(os_message("Failed to read file"));
  }

  CsvIndex index;
  const bool tsv = is_tsv_path(path);
  DelimiterSniffer sniffer;
  utf8::StreamValidator validator;
  std::string head;  // the first piece, for the delimiter, the header and the column types
  std::optional<Scanner> scanner;
  std::string buffer(kChunk, '\0');
  std::uint64_t offset = 0;
  std::uint64_t last_report = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw CommandError(os_message("Failed to read file"));
    }
    if (got == 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    // No error is raised here: the loop just stops, and validator.finish() below reports it. The
    // same call catches a character cut off by the end of the file.
    if (!validator.feed(chunk)) break;
    if (!scanner) {
      head.append(chunk);
      sniffer.feed(chunk);
      // Without a delimiter nothing can be scanned, so chunks pile up in head. Once the sniffer is
      // sure or 4 MiB are gathered, head is scanned from offset 0, this chunk included, and then
      // stops growing. A TSV path skips the wait.
      if (!tsv && !sniffer.done() && head.size() < 4 * kChunk) {
        offset += chunk.size();
        continue;
      }
      index.delimiter = tsv ? '\t' : sniffer.delimiter();
      scanner.emplace(index.delimiter);
      scanner->feed(head, 0, index.offsets);
      offset += chunk.size();
    } else {
      scanner->feed(chunk, offset, index.offsets);
      offset += chunk.size();
    }
    // Reports after at least 64 MiB of new data, so the callback costs little on large files.
    if (progress && offset - last_report >= (64u << 20)) {
      last_report = offset;
      progress(offset, static_cast<std::uint64_t>(st.st_size));
    }
  }
  if (auto err = validator.finish()) throw FormatError::encoding(err->describe());
  // The file ended before the delimiter was settled, as with a small or empty file. The sniffer's
  // best answer is used and all the gathered text is scanned now.
  if (!scanner) {
    index.delimiter = tsv ? '\t' : sniffer.delimiter();
    scanner.emplace(index.delimiter);
    scanner->feed(head, 0, index.offsets);
  }
  scanner->finish();
  // The bytes actually read, not the size from fstat, so it agrees with the offsets even if the
  // file changed meanwhile.
  index.file_size = offset;
  index.column_count = scanner->widest();
  index.offsets.shrink_to_fit();
  // The head is complete only if it holds the whole file. Otherwise its last record may be cut
  // off, and the reader has to know that.
  read_head(index, head, head.size() == offset);
  return index;
}

CsvIndex build_csv_index_from_text(std::string_view text, std::string_view path) {
  if (auto err = utf8::validate(text)) throw FormatError::encoding(err->describe());
  CsvIndex index;
  index.delimiter = choose_delimiter(text, path);
  Scanner scanner(index.delimiter);
  scanner.feed(text, 0, index.offsets);
  scanner.finish();
  index.file_size = text.size();
  index.column_count = scanner.widest();
  // The whole text is at hand, so the head is the text itself and its last record is complete.
  read_head(index, text, true);
  return index;
}

}  // namespace quiren
