/*
 * Reads, sorts and filters the data rows of an indexed CSV file by going back to the file through
 * the index's offsets. read_rows fetches single records, while sorting and filtering share one
 * full pass that loads runs of whole records and parses each with CsvReader. Sorting keeps a
 * compact key per row from that pass and then orders row numbers; filtering marks the rows that
 * pass. Both return row numbers, which read_rows turns into cells.
 */
#include "formats/csv_query.h"

#include <fcntl.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

#include "formats/csv_reader.h"
#include "util/error.h"

namespace quiren {

namespace {

constexpr std::uint64_t kPiece = 8 << 20;

// Owns the descriptor for one operation. Copying is deleted because two owners would close the
// same descriptor twice; when open fails the constructor throws, so the destructor never sees -1.
class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) fail();
  }
  ~Fd() { ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  // Fills `out` with exactly `size` bytes or throws. pread may return fewer bytes than asked, so
  // the loop continues from `done`; it also leaves the file position alone.
  void read_at(std::uint64_t offset, std::size_t size, std::string& out) const {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail();
      if (got == 0) throw CommandError("Failed to read file: the file became shorter while it was read");
      done += static_cast<std::size_t>(got);
    }
  }

 private:
  [[noreturn]] static void fail() {
    const int e = errno;
    throw CommandError(std::string("Failed to read file: ") + std::strerror(e) + " (os error " + std::to_string(e) +
                       ")");
  }
  int fd_;
};

// The text is one record's whole range, so the reader is told it is complete: a last record
// without a line end still counts. Empty lines after the record lie in its range too and are never
// reached.
void read_record(std::string_view text, char delimiter, std::vector<std::string>& fields) {
  CsvReader reader(text, delimiter, true);
  if (reader.next(fields) != CsvReader::Status::Record) fields.clear();
}

bool contains_ignoring_case(std::string_view hay, std::string_view needle) {
  // Needed for an empty cell: std::search would return begin, which is also end there, and count
  // as no match.
  if (needle.empty()) return true;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                        [&](char a, char b) { return lower(a) == lower(b); });
  return it != hay.end();
}

// At most 4294967295 rows pass, so the highest row number or text slot is 4294967294 and
// SortKeys::kNumber stays free as a marker.
void require_32bit_rows(const CsvIndex& index) {
  if (index.row_count() > std::numeric_limits<std::uint32_t>::max())
    throw CommandError("the table has too many rows to sort or filter");
}

}  // namespace

bool csv_row_matches(const std::vector<std::string>& fields, const std::vector<CsvFilter>& filters) {
  for (const auto& f : filters) {
    const std::string empty;
    const std::string& cell = f.column < fields.size() ? fields[f.column] : empty;
    switch (f.op) {
      case CsvFilter::Op::Contains:
        if (!contains_ignoring_case(cell, f.text)) return false;
        break;
      case CsvFilter::Op::Equals:
        if (cell != f.text) return false;
        break;
      case CsvFilter::Op::Range: {
        double v = 0;
        // A cell that is no number fails even when neither bound is set.
        if (!parse_csv_number(cell, v)) return false;
        if (f.min && v < *f.min) return false;
        if (f.max && v > *f.max) return false;
        break;
      }
    }
  }
  return true;
}

std::vector<std::vector<std::string>> CsvFile::read_rows(const std::vector<std::uint32_t>& rows) const {
  std::vector<std::vector<std::string>> out;
  out.reserve(rows.size());
  if (rows.empty()) return out;
  Fd fd(path_);
  std::string text;
  for (std::uint32_t r : rows) {
    if (r >= index_.row_count()) throw CommandError("row " + std::to_string(r) + " is past the end of the table");
    const std::uint64_t begin = index_.row_begin(r);
    fd.read_at(begin, static_cast<std::size_t>(index_.row_end(r) - begin), text);
    std::vector<std::string> fields;
    read_record(text, index_.delimiter, fields);
    out.push_back(std::move(fields));
  }
  return out;
}

// `fields` is reused from row to row, so fn must copy what it keeps. Row numbers are narrowed to
// 32 bits; callers run require_32bit_rows first.
template <typename Fn>
void CsvFile::for_each_row(Fn&& fn, const CsvProgress& progress) const {
  const std::uint64_t rows = index_.row_count();
  if (rows == 0) return;
  Fd fd(path_);
  std::string piece;
  std::vector<std::string> fields;
  std::uint64_t row = 0;
  while (row < rows) {
    // A run of whole records of about kPiece bytes (at least one record, however long).
    const std::uint64_t base = index_.row_begin(row);
    std::uint64_t last = row + 1;
    const auto& offs = index_.offsets;
    if (last < rows) {
      // Finds the first record start beyond base + kPiece; the run includes the record that
      // crosses that mark. With offsets 0, 10, 20, 30, 40, row 0 and a piece of 15, the mark is
      // 25, the search stops at index 3 (offset 30), and bound 2 gives rows 0 and 1, bytes 10 to
      // 30.
      auto limit = std::upper_bound(offs.begin() + static_cast<std::ptrdiff_t>(row + 2), offs.end(), base + kPiece);
      const std::uint64_t bound = static_cast<std::uint64_t>(limit - offs.begin()) - 1;  // rows before it
      last = std::max(last, std::min(rows, bound));
    }
    const std::uint64_t end = index_.row_end(last - 1);
    fd.read_at(base, static_cast<std::size_t>(end - base), piece);
    for (std::uint64_t r = row; r < last; ++r) {
      const std::uint64_t b = index_.row_begin(r) - base;
      read_record(std::string_view(piece).substr(b, index_.row_end(r) - base - b), index_.delimiter, fields);
      fn(static_cast<std::uint32_t>(r), fields);
    }
    row = last;
    if (progress) progress(row, rows);
  }
}

namespace {

// The table's sort keys, as a reader compares cells: a number (an empty cell counts as 0)
// before any text; numbers by value; texts by the locale's collation (its sort keys compare
// as bytes). Only the text cells keep a key of their own, so a numeric column costs 12 bytes
// a row.
class SortKeys {
 public:
  explicit SortKeys(std::size_t rows) : numbers_(rows, 0.0), slots_(rows, kNumber) {
    // The user's locale; a process without one (LANG=C) gets ICU's "en_US_POSIX", which puts
    // every capital before every small letter, so it sorts by the root collation instead.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getVariant(), "POSIX") == 0) locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) collator_.reset();
  }

  // Set each row once: the number branch leaves the slot alone, relying on its initial kNumber. A
  // blank cell keeps v at 0.
  void set(std::uint32_t row, std::string_view cell) {
    double v = 0;
    if (is_blank(cell) || parse_csv_number(cell, v)) {
      numbers_[row] = v;
      return;
    }
    slots_[row] = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(collation_key(cell));
  }

  // Strict ascending order; equal keys compare false both ways.
  bool less(std::uint32_t a, std::uint32_t b) const {
    const bool ta = slots_[a] != kNumber;
    const bool tb = slots_[b] != kNumber;
    if (ta != tb) return tb;
    if (!ta) return numbers_[a] < numbers_[b];
    return texts_[slots_[a]] < texts_[slots_[b]];
  }

 private:
  static constexpr std::uint32_t kNumber = std::numeric_limits<std::uint32_t>::max();

  static bool is_blank(std::string_view cell) { return cell.find_first_not_of(" \t") == std::string_view::npos; }

  std::string collation_key(std::string_view cell) const {
    if (!collator_) return std::string(cell);  // no collator: byte order
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(cell.data(), static_cast<std::int32_t>(cell.size())));
    std::string key(64, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(key.data());
    // getSortKey returns the full length it needs, closing 0 included, even if the buffer is too
    // small. A need of 80 grows the key to 80, fetches again through the new pointer (resize may
    // move the data) and keeps 79.
    std::int32_t need = collator_->getSortKey(text, bytes, static_cast<std::int32_t>(key.size()));
    if (need > static_cast<std::int32_t>(key.size())) {
      key.resize(static_cast<std::size_t>(need));
      bytes = reinterpret_cast<std::uint8_t*>(key.data());
      need = collator_->getSortKey(text, bytes, need);
    }
    key.resize(need > 0 ? static_cast<std::size_t>(need - 1) : 0);  // without the closing 0
    return key;
  }

  std::vector<double> numbers_;
  // Per row, the index of its key in texts_, or kNumber when numbers_ holds its value.
  std::vector<std::uint32_t> slots_;
  std::vector<std::string> texts_;
  std::unique_ptr<icu::Collator> collator_;
};

}  // namespace

// All keys are filled before the sort starts, so comparisons never touch the file. For cells 2, 1,
// 2 ascending gives rows 1, 0, 2 and descending 0, 2, 1: swapping the arguments, unlike reversing
// the result, keeps equal rows in file order.
std::vector<std::uint32_t> CsvFile::sorted(std::size_t column, bool ascending, const CsvProgress& progress) const {
  require_32bit_rows(index_);
  std::vector<std::uint32_t> order(index_.row_count());
  std::iota(order.begin(), order.end(), 0U);
  SortKeys keys(order.size());
  for_each_row(
      [&](std::uint32_t r, const std::vector<std::string>& fields) {
        keys.set(r, column < fields.size() ? std::string_view(fields[column]) : std::string_view());
      },
      progress);
  // Descending is the ascending order reversed, with equal rows still in file order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return ascending ? keys.less(a, b) : keys.less(b, a); });
  return order;
}

std::vector<std::uint32_t> CsvFile::filtered(const std::vector<std::uint32_t>& order,
                                             const std::vector<CsvFilter>& filters, const CsvProgress& progress) const {
  if (filters.empty()) return order;
  require_32bit_rows(index_);
  // Marks are by row number, since the pass runs in file order; walking `order` afterwards
  // restores the caller's order. Entries of `order` must be below row_count().
  std::vector<bool> keep(index_.row_count(), false);
  for_each_row(
      [&](std::uint32_t r, const std::vector<std::string>& fields) { keep[r] = csv_row_matches(fields, filters); },
      progress);
  std::vector<std::uint32_t> out;
  for (std::uint32_t r : order)
    if (keep[r]) out.push_back(r);
  return out;
}

}  // namespace quiren
