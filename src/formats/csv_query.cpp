#include "formats/csv_query.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "formats/csv_reader.h"
#include "util/error.h"

namespace quiren {

namespace {

constexpr std::uint64_t kPiece = 8 << 20;

class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) fail();
  }
  ~Fd() { ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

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

void read_record(std::string_view text, char delimiter, std::vector<std::string>& fields) {
  CsvReader reader(text, delimiter, true);
  if (reader.next(fields) != CsvReader::Status::Record) fields.clear();
}

bool contains_ignoring_case(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                        [&](char a, char b) { return lower(a) == lower(b); });
  return it != hay.end();
}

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

std::vector<std::uint32_t> CsvFile::sorted(std::size_t column, bool ascending, const CsvProgress& progress) const {
  require_32bit_rows(index_);
  std::vector<std::uint32_t> order(index_.row_count());
  std::iota(order.begin(), order.end(), 0U);
  const bool numeric = column < index_.numeric.size() && index_.numeric[column];
  if (numeric) {
    // NaN marks a cell that is not a number; those go after every number in both directions.
    std::vector<double> keys(order.size(), std::numeric_limits<double>::quiet_NaN());
    for_each_row(
        [&](std::uint32_t r, const std::vector<std::string>& fields) {
          double v = 0;
          if (column < fields.size() && parse_csv_number(fields[column], v)) keys[r] = v;
        },
        progress);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const double x = keys[a];
      const double y = keys[b];
      if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
      return ascending ? x < y : y < x;
    });
  } else {
    std::vector<std::string> keys(order.size());
    for_each_row(
        [&](std::uint32_t r, std::vector<std::string>& fields) {
          if (column < fields.size()) keys[r] = std::move(fields[column]);
        },
        progress);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });
  }
  return order;
}

std::vector<std::uint32_t> CsvFile::filtered(const std::vector<std::uint32_t>& order,
                                             const std::vector<CsvFilter>& filters, const CsvProgress& progress) const {
  if (filters.empty()) return order;
  require_32bit_rows(index_);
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
