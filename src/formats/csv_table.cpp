#include "formats/csv_table.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/csv_reader.h"

namespace quiren {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Cuts every over-long cell of a record to the cap, on a character boundary; true if any was.
bool cap_cells(std::vector<std::string>& fields) {
  bool cut = false;
  for (auto& field : fields) {
    if (field.size() <= CsvTable::kMaxCellBytes) continue;
    std::size_t end = CsvTable::kMaxCellBytes;
    while (end > 0 && (static_cast<unsigned char>(field[end]) & 0xC0) == 0x80) --end;
    field.resize(end);
    field.shrink_to_fit();
    cut = true;
  }
  return cut;
}
}  // namespace

std::optional<CsvTable> read_csv_table(std::string_view text, char delimiter, bool complete) {
  CsvTable table;
  CsvReader reader(text, delimiter, complete);
  std::vector<std::string> fields;
  switch (reader.next(fields)) {
    case CsvReader::Status::NeedMore:
      return std::nullopt;
    case CsvReader::Status::End:
      return table;
    case CsvReader::Status::Record:
      break;
  }
  // Spreadsheet exports often start with a byte-order mark; it is not part of the first name.
  if (!fields.empty() && fields[0].starts_with(kByteOrderMark)) fields[0].erase(0, kByteOrderMark.size());
  table.cells_truncated = cap_cells(fields);
  table.headers = std::move(fields);
  // Stop as soon as the cap is reached: the rest of a long file is never read.
  while (table.rows.size() < CsvTable::kMaxRows) {
    switch (reader.next(fields)) {
      case CsvReader::Status::NeedMore:
        return std::nullopt;
      case CsvReader::Status::End:
        return table;
      case CsvReader::Status::Record:
        if (cap_cells(fields)) table.cells_truncated = true;
        table.rows.push_back(std::move(fields));
        break;
    }
  }
  return table;
}

namespace {
// Where quoted text that nothing more is kept of closes: from `from` on, inside quotes with no
// quote pending, the index of the byte after the closing quote, or npos when the text ends
// first, `pending` then saying whether its last byte is a quote that closes unless the next
// piece starts with another. A quote left open swallows the rest of the file into one cell,
// often with quotes doubled every few dozen bytes; past the cell cap only the close matters, so
// the quotes are paired a block of 64 at a time, without a branch for each.
std::size_t skip_quoted(std::string_view text, std::size_t from, bool& pending) {
  std::size_t at = from;
  bool carry = false;  // the block before ended on a quote not yet paired
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  for (; at + 64 <= text.size(); at += 64) {
    std::uint64_t q = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + 16 * k));
      q |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))))
           << (16 * k);
    }
    // In a run of quotes the first of each pair makes the second a literal; a quote with no
    // second makes the byte after it the end of the cell. This is the pairing of escapes in
    // simdjson's string scanner: runs starting on odd bits are told from those on even bits
    // by the carry of one addition.
    const std::uint64_t carried = carry ? 1 : 0;
    const std::uint64_t opening = q & ~carried;
    const std::uint64_t follows = (opening << 1) | carried;
    const std::uint64_t odd_starts = opening & ~kEven & ~follows;
    std::uint64_t even_runs = 0;
    carry = __builtin_add_overflow(odd_starts, opening, &even_runs);
    const std::uint64_t paired = (kEven ^ (even_runs << 1)) & follows;
    if (const std::uint64_t after_close = paired & ~q; after_close != 0)
      return at + static_cast<std::size_t>(std::countr_zero(after_close));
  }
#endif
  for (; at < text.size(); ++at) {
    if (carry) {
      if (text[at] != '"') return at;
      carry = false;
    } else if (text[at] == '"') {
      carry = true;
    }
  }
  pending = carry;
  return std::string_view::npos;
}

// Bytes of a cell kept while it is read: the cap, plus what decides where the cut falls (the
// continuation bytes after it) and the byte-order mark a first header cell sheds before it is cut.
constexpr std::size_t kKeptCellBytes = CsvTable::kMaxCellBytes + 4;
}  // namespace

void CsvTableBuilder::add(std::string_view run) {
  if (cell_.size() >= kKeptCellBytes) return;
  cell_.append(run.substr(0, kKeptCellBytes - cell_.size()));
}

void CsvTableBuilder::end_field() {
  fields_.push_back(std::move(cell_));
  cell_.clear();
}

void CsvTableBuilder::end_record() {
  between_ = true;
  if (!has_header_) {
    has_header_ = true;
    if (!fields_.empty() && fields_[0].starts_with(kByteOrderMark)) fields_[0].erase(0, kByteOrderMark.size());
    if (cap_cells(fields_)) table_.cells_truncated = true;
    table_.headers = std::move(fields_);
  } else {
    if (cap_cells(fields_)) table_.cells_truncated = true;
    table_.rows.push_back(std::move(fields_));
    if (table_.rows.size() >= CsvTable::kMaxRows) done_ = true;
  }
  fields_.clear();
}

bool CsvTableBuilder::feed(std::string_view chunk) {
  const std::size_t n = chunk.size();
  std::size_t i = 0;
  while (i < n && !done_) {
    if (in_quotes_) {
      if (quote_pending_) {
        quote_pending_ = false;
        if (chunk[i] == '"') {  // a doubled quote: a literal one, still inside the quotes
          add("\"");
          ++i;
          continue;
        }
        in_quotes_ = false;
        field_start_ = false;
        // Falls through: the byte after a closing quote is read as unquoted text.
      } else if (cell_.size() >= kKeptCellBytes) {
        const std::size_t after = skip_quoted(chunk, i, quote_pending_);
        if (after == std::string_view::npos) return false;
        in_quotes_ = false;
        field_start_ = false;
        i = after;
        continue;
      } else {
        const std::size_t q = chunk.find('"', i);
        add(chunk.substr(i, q == std::string_view::npos ? n - i : q - i));
        if (q == std::string_view::npos) return false;
        quote_pending_ = true;
        i = q + 1;
        continue;
      }
    }
    const char c = chunk[i];
    if (between_) {
      if (c == '\n' || c == '\r') {  // empty lines make no record
        ++i;
        continue;
      }
      between_ = false;
      field_start_ = true;
    }
    if (c == delim_) {
      end_field();
      field_start_ = true;
      ++i;
    } else if (c == '\n' || c == '\r') {
      end_field();
      end_record();
      ++i;
    } else if (c == '"' && field_start_) {
      in_quotes_ = true;
      field_start_ = false;
      ++i;
    } else {
      // Unquoted text up to the next delimiter or line end; a quote in it is an ordinary byte.
      field_start_ = false;
      std::size_t j = i + 1;
      while (j < n && chunk[j] != delim_ && chunk[j] != '\n' && chunk[j] != '\r') ++j;
      add(chunk.substr(i, j - i));
      i = j;
    }
  }
  return done_;
}

CsvTable CsvTableBuilder::finish() && {
  if (!done_ && !between_) {
    end_field();
    end_record();
  }
  return std::move(table_);
}

ParsedContent CsvTable::to_content() && {
  Json data = Json::object();
  const std::size_t columns = headers.size();
  const std::size_t count = rows.size();
  data["headers"] = std::move(headers);
  Json json_rows = Json::array();
  for (auto& row : rows) json_rows.push_back(std::move(row));
  data["rows"] = std::move(json_rows);
  data["row_count"] = count;
  data["column_count"] = columns;
  // Only present when it is so: every other table keeps exactly the shape it always had.
  if (cells_truncated) data["cells_truncated"] = true;
  return {"Csv", std::move(data)};
}

}  // namespace quiren
