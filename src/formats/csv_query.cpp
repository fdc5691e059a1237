#include "formats/csv_query.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "formats/csv_table.h"
#include "util/error.h"
#include "util/icu.h"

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

namespace {

bool cell_matches(std::string_view cell, const CsvFilter& f) {
  switch (f.op) {
    case CsvFilter::Op::Contains:
      return contains_ignoring_case(cell, f.text);
    case CsvFilter::Op::Equals:
      return cell == f.text;
    case CsvFilter::Op::Range: {
      double v = 0;
      if (!parse_csv_number(cell, v)) return false;
      if (f.min && v < *f.min) return false;
      if (f.max && v > *f.max) return false;
      return true;
    }
  }
  return false;
}

}  // namespace

bool csv_row_matches(const std::vector<std::string>& fields, const std::vector<CsvFilter>& filters) {
  for (const auto& f : filters)
    if (!cell_matches(f.column < fields.size() ? std::string_view(fields[f.column]) : std::string_view(), f))
      return false;
  return true;
}

std::vector<std::vector<std::string>> CsvFile::read_rows(const std::vector<std::uint32_t>& rows,
                                                         bool* cells_truncated) const {
  constexpr std::size_t kRowPiece = std::size_t{1} << 20;
  std::vector<std::vector<std::string>> out;
  out.reserve(rows.size());
  if (rows.empty()) return out;
  Fd fd(path_);
  std::string text;
  for (std::uint32_t r : rows) {
    if (r >= index_.row_count()) throw CommandError("row " + std::to_string(r) + " is past the end of the table");
    CsvTableBuilder record(index_.delimiter, false);
    for (std::uint64_t at = index_.row_begin(r), end = index_.row_end(r); at < end;) {
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kRowPiece, end - at));
      fd.read_at(at, size, text);
      record.feed(text);
      at += size;
    }
    CsvTable table = std::move(record).finish();
    if (table.cells_truncated && cells_truncated) *cells_truncated = true;
    out.push_back(table.rows.empty() ? std::vector<std::string>() : std::move(table.rows.front()));
  }
  return out;
}

template <typename Fn>
void CsvFile::for_each_piece(std::uint64_t first, std::uint64_t stop, Fn&& fn, const CsvProgress& progress) const {
  if (first >= stop) return;
  Fd fd(path_);
  std::string piece;
  std::uint64_t row = first;
  while (row < stop) {
    // A run of whole records of about kPiece bytes (at least one record, however long).
    const std::uint64_t base = index_.row_begin(row);
    std::uint64_t last = row + 1;
    const auto& offs = index_.offsets;
    if (last < stop) {
      auto limit = std::upper_bound(offs.begin() + static_cast<std::ptrdiff_t>(row + 2),
                                    offs.begin() + static_cast<std::ptrdiff_t>(stop + 1), base + kPiece);
      const std::uint64_t bound = static_cast<std::uint64_t>(limit - offs.begin()) - 1;  // rows before it
      last = std::max(last, std::min(stop, bound));
    }
    const std::uint64_t end = index_.row_end(last - 1);
    fd.read_at(base, static_cast<std::size_t>(end - base), piece);
    fn(row, last, base, std::string_view(piece));
    row = last;
    if (progress) progress(row - first, stop - first);
  }
}

std::string_view csv_cell(std::string_view record, char delimiter, std::size_t column, std::string& scratch) {
  // The same reading as CsvReader's, for one field: the ones before it are only stepped over,
  // and an unquoted cell is answered in place.
  const std::size_t n = record.size();
  std::size_t p = 0;
  for (std::size_t f = 0;; ++f) {
    const bool wanted = f == column;
    bool quoted = false;
    if (p < n && record[p] == '"') {
      quoted = true;
      if (wanted) scratch.clear();
      ++p;
      for (;;) {
        const std::size_t q = record.find('"', p);
        if (q == std::string_view::npos) {
          if (wanted) scratch.append(record.substr(p));
          p = n;
          break;
        }
        if (wanted) scratch.append(record.substr(p, q - p));
        p = q + 1;
        if (p < n && record[p] == '"') {
          if (wanted) scratch.push_back('"');
          ++p;
          continue;
        }
        break;
      }
    }
    const std::size_t start = p;
    while (p < n && record[p] != delimiter && record[p] != '\n' && record[p] != '\r') ++p;
    if (wanted) {
      if (!quoted) return record.substr(start, p - start);
      scratch.append(record.substr(start, p - start));
      return scratch;
    }
    if (p >= n || record[p] != delimiter) return {};  // the record has no such field
    ++p;
  }
}

namespace {

// The table's sort keys, as a reader compares cells: a number (an empty cell counts as 0)
// before any text; numbers by value; texts by the locale's collation (its sort keys compare
// as bytes). Numbers become integers that order as their values do, so the sort compares
// plain pairs held side by side rather than chasing each row's key; ties are broken by the
// row, which makes any sort as stable as the reader expects.
class SortKeys {
 public:
  // Packed: twelve bytes a row rather than sixteen, for the array that holds every row.
  struct [[gnu::packed]] Number {
    std::uint64_t key;
    std::uint32_t row;
  };
  // A text row points at its cell's collation key; rows of the same text share one key, so
  // that a column of a few repeated words is keyed once a word and its ties compare at once.
  struct Text {
    const std::string* key;
    std::uint32_t row;
  };

  SortKeys() {
    // The user's locale; a process without one (LANG=C) gets ICU's "en_US_POSIX", which puts
    // every capital before every small letter, so it sorts by the root collation instead.
    const auto& u = icu();
    const char* locale = u.uloc_getDefault();
    char variant[16] = {};
    UErrorCode status = U_ZERO_ERROR;
    u.uloc_getVariant(locale, variant, sizeof variant - 1, &status);
    if (U_SUCCESS(status) && std::strcmp(variant, "POSIX") == 0) locale = "root";
    status = U_ZERO_ERROR;
    collator_.reset(u.ucol_open(locale, &status));
    if (U_FAILURE(status)) collator_.reset();
  }

  void reserve(std::size_t rows) { numbers.reserve(rows); }

  void add(std::uint32_t row, std::string_view cell) {
    double v = 0;
    if (is_blank(cell) || parse_csv_number(cell, v)) {
      numbers.push_back({ordered_bits(v), row});
      return;
    }
    texts.push_back({key_of(cell), row});
  }

  std::vector<Number> numbers;
  std::vector<Text> texts;

 private:
  // Distinct texts remembered for sharing their key: enough for any column of categories,
  // few enough that a column of names costs little more than its keys.
  static constexpr std::size_t kSharedTexts = 1 << 16;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  const std::string* key_of(std::string_view cell) {
    if (auto it = shared_.find(cell); it != shared_.end()) return it->second;
    const std::string* key = &keys_.emplace_back(collation_key(cell));
    if (shared_.size() < kSharedTexts) shared_.emplace(std::string(cell), key);
    return key;
  }

  static bool is_blank(std::string_view cell) { return cell.find_first_not_of(" \t") == std::string_view::npos; }

  // An integer whose unsigned order is the order of the values; -0 and 0 are one value.
  static std::uint64_t ordered_bits(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  }

  std::string collation_key(std::string_view cell) const {
    if (!collator_) return std::string(cell);  // no collator: byte order
    const auto& u = icu();
    // UTF-16 for the collator, ill-formed bytes read as U+FFFD. A cell has at most as many
    // UTF-16 units as bytes.
    std::u16string text(cell.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u.u_strFromUTF8WithSub(text.data(), static_cast<std::int32_t>(text.size()), &length, cell.data(),
                           static_cast<std::int32_t>(cell.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(cell);
    std::string key(64, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(key.data());
    std::int32_t need =
        u.ucol_getSortKey(collator_.get(), text.data(), length, bytes, static_cast<std::int32_t>(key.size()));
    if (need > static_cast<std::int32_t>(key.size())) {
      key.resize(static_cast<std::size_t>(need));
      bytes = reinterpret_cast<std::uint8_t*>(key.data());
      need = u.ucol_getSortKey(collator_.get(), text.data(), length, bytes, need);
    }
    key.resize(need > 0 ? static_cast<std::size_t>(need - 1) : 0);  // without the closing 0
    return key;
  }

  struct CollatorCloser {
    void operator()(UCollator* c) const { icu().ucol_close(c); }
  };
  std::unique_ptr<UCollator, CollatorCloser> collator_;
  std::deque<std::string> keys_;  // a deque: the texts point into it while it grows
  std::unordered_map<std::string, const std::string*, TextHash, std::equal_to<>> shared_;
};

// Rows from which sorting is split over two threads: below it a thread costs more than it saves.
constexpr std::size_t kParallelSortRows = 1 << 16;

// Runs `half(first, stop, is_near)` over rows [0, rows): for a long table the far half on a second
// thread while this one takes the near half, otherwise all of it here. Both halves go at the same
// pace, so the near half's progress stands for the whole. A failure in either reaches the caller
// once both have ended.
template <typename Half>
void in_two_halves(std::uint64_t rows, Half&& half) {
  const std::uint64_t mid = rows >= kParallelSortRows ? rows / 2 : rows;
  std::exception_ptr far_failed;
  std::thread helper;
  if (mid < rows) {
    helper = std::thread([&] {
      try {
        half(mid, rows, false);
      } catch (...) {
        far_failed = std::current_exception();
      }
    });
  }
  try {
    half(0, mid, true);
  } catch (...) {
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (far_failed) std::rethrow_exception(far_failed);
}

// Appends the rows of two lists, each sorted by `less`, to `out` in the order of both.
template <typename T, typename Less>
void merge_rows_into(const std::vector<T>& a, const std::vector<T>& b, Less less, std::vector<std::uint32_t>& out) {
  auto x = a.begin();
  auto y = b.begin();
  while (x != a.end() && y != b.end()) out.push_back(less(*y, *x) ? (y++)->row : (x++)->row);
  for (; x != a.end(); ++x) out.push_back(x->row);
  for (; y != b.end(); ++y) out.push_back(y->row);
}

}  // namespace

std::vector<std::uint32_t> CsvFile::sorted(std::size_t column, bool ascending, const CsvProgress& progress) const {
  require_32bit_rows(index_);
  auto by_number = [ascending](const SortKeys::Number& a, const SortKeys::Number& b) {
    if (a.key != b.key) return ascending ? a.key < b.key : a.key > b.key;
    return a.row < b.row;
  };
  auto by_text = [ascending](const SortKeys::Text& a, const SortKeys::Text& b) {
    if (a.key != b.key) {
      const int c = a.key->compare(*b.key);
      if (c != 0) return ascending ? c < 0 : c > 0;
    }
    return a.row < b.row;
  };
  // The keys of rows [first, stop), sorted: reading the cells, collating the texts and sorting
  // are all done by the thread that owns the half.
  auto sorted_half = [&](std::uint64_t first, std::uint64_t stop, SortKeys& keys, const CsvProgress& report) {
    keys.reserve(static_cast<std::size_t>(stop - first));
    std::string scratch;
    for_each_piece(
        first, stop,
        [&](std::uint64_t row, std::uint64_t last, std::uint64_t base, std::string_view piece) {
          for (std::uint64_t r = row; r < last; ++r) {
            const std::uint64_t b = index_.row_begin(r) - base;
            const std::string_view record = piece.substr(b, index_.row_end(r) - base - b);
            keys.add(static_cast<std::uint32_t>(r), csv_cell(record, index_.delimiter, column, scratch));
          }
        },
        report);
    std::sort(keys.numbers.begin(), keys.numbers.end(), by_number);
    std::sort(keys.texts.begin(), keys.texts.end(), by_text);
  };

  const std::uint64_t rows = index_.row_count();
  // The far half's keys stay empty for a short table.
  SortKeys near;
  SortKeys far;
  in_two_halves(rows, [&](std::uint64_t first, std::uint64_t stop, bool is_near) {
    if (is_near)
      sorted_half(first, stop, near, progress);
    else
      sorted_half(first, stop, far, {});
  });

  // Numbers before texts; descending is the ascending order reversed, with equal rows still in
  // file order (the row breaks every tie).
  std::vector<std::uint32_t> order;
  order.reserve(static_cast<std::size_t>(rows));
  if (ascending) {
    merge_rows_into(near.numbers, far.numbers, by_number, order);
    merge_rows_into(near.texts, far.texts, by_text, order);
  } else {
    merge_rows_into(near.texts, far.texts, by_text, order);
    merge_rows_into(near.numbers, far.numbers, by_number, order);
  }
  return order;
}

std::vector<std::uint32_t> CsvFile::filtered(const std::vector<std::uint32_t>& order,
                                             const std::vector<CsvFilter>& filters, const CsvProgress& progress) const {
  if (filters.empty()) return order;
  require_32bit_rows(index_);
  const std::uint64_t rows = index_.row_count();
  // A byte a row, not a bit: the two halves write their rows' answers at the same time.
  std::vector<std::uint8_t> keep(static_cast<std::size_t>(rows), 0);
  // Only the filtered columns' cells are read, each condition on its own cell in turn.
  auto match_half = [&](std::uint64_t first, std::uint64_t stop, const CsvProgress& report) {
    std::string scratch;
    for_each_piece(
        first, stop,
        [&](std::uint64_t row, std::uint64_t last, std::uint64_t base, std::string_view piece) {
          for (std::uint64_t r = row; r < last; ++r) {
            const std::uint64_t b = index_.row_begin(r) - base;
            const std::string_view record = piece.substr(b, index_.row_end(r) - base - b);
            bool all = true;
            for (const auto& f : filters) {
              if (!cell_matches(csv_cell(record, index_.delimiter, f.column, scratch), f)) {
                all = false;
                break;
              }
            }
            keep[r] = all ? 1 : 0;
          }
        },
        report);
  };
  // The far half on a second thread for a long table, as for sorting.
  in_two_halves(rows, [&](std::uint64_t first, std::uint64_t stop, bool is_near) {
    match_half(first, stop, is_near ? progress : CsvProgress{});
  });
  std::vector<std::uint32_t> out;
  for (std::uint32_t r : order)
    if (keep[r]) out.push_back(r);
  return out;
}

}  // namespace quiren
