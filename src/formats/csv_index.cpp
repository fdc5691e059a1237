#include "formats/csv_index.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <new>
#include <optional>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "formats/csv_reader.h"
#include "formats/csv_sniff.h"
#include "formats/format_error.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/piece_relay.h"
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
//
// Whole blocks of 64 bytes are read as bit masks of their quotes, delimiters and line ends, so
// the bytes between two line ends or quotes cost nothing one at a time: delimiters are counted
// a run at a time, and only quotes and line ends are visited. What is left of a piece after its
// last whole block goes through the byte-at-a-time rules, which the masks follow exactly.
class CsvRecordScanner {
 public:
  explicit CsvRecordScanner(char delimiter, bool bytewise = false) : delim_(delimiter), bytewise_(bytewise) {}

  void feed(std::string_view chunk, std::uint64_t base, std::vector<std::uint64_t>& offsets) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (!bytewise_) {
      const std::size_t blocks = chunk.size() / 64;
      if (has_avx2()) {
        scan_blocks_avx2(chunk.data(), blocks, base, offsets);
      } else {
        scan_blocks_sse2(chunk.data(), blocks, base, offsets);
      }
      i = blocks * 64;
    }
#endif
    for (; i < chunk.size(); ++i) scan_byte(chunk[i], base + i, offsets);
  }
  void finish() {
    if (!between_) end_record();
  }
  std::size_t widest() const {
    return widest_;
  }

 private:
  void scan_byte(char c, std::uint64_t at, std::vector<std::uint64_t>& offsets) {
    if (quote_pending_) {
      quote_pending_ = false;
      if (c == '"') return;  // a doubled quote: a literal one, still inside the quotes
      in_quotes_ = false;
      field_start_ = false;
      // Falls through: the byte after a closing quote is read as unquoted text.
    } else if (in_quotes_) {
      if (c == '"') quote_pending_ = true;
      return;
    }
    if (between_) {
      if (c == '\n' || c == '\r') return;  // empty lines make no record
      between_ = false;
      offsets.push_back(at);
      field_start_ = true;
      fields_ = 1;
    }
    if (c == delim_) {
      field_start_ = true;
      ++fields_;
    } else if (c == '\n' || c == '\r') {
      end_record();
    } else if (c == '"' && field_start_) {
      in_quotes_ = true;
      field_start_ = false;
    } else {
      field_start_ = false;
    }
  }

#if defined(__SSE2__)
  struct BlockMasks {
    std::uint64_t quotes;
    std::uint64_t delims;
    std::uint64_t ends;  // '\n' and '\r'
  };

  static std::uint64_t sse2_mask(const __m128i (&v)[4], char c) {
    const __m128i needle = _mm_set1_epi8(c);
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k)
      m |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], needle))))
           << (16 * k);
    return m;
  }

  void scan_blocks_sse2(const char* p, std::size_t blocks, std::uint64_t base, std::vector<std::uint64_t>& offsets) {
    for (std::size_t b = 0; b < blocks; ++b, p += 64, base += 64) {
      __m128i v[4];
      for (std::size_t k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      step_block(p, base, {sse2_mask(v, '"'), sse2_mask(v, delim_), sse2_mask(v, '\n') | sse2_mask(v, '\r')}, offsets);
    }
  }

  // The same with 32-byte compares and the popcount and bit-scan instructions, for processors
  // that have them (nearly all in use); chosen at run time.
  __attribute__((target("avx2,popcnt,bmi"))) void scan_blocks_avx2(const char* p, std::size_t blocks,
                                                                   std::uint64_t base,
                                                                   std::vector<std::uint64_t>& offsets) {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i delim = _mm256_set1_epi8(delim_);
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    auto mask = [](__m256i lo, __m256i hi, __m256i needle) __attribute__((target("avx2"))) {
      const auto a = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, needle)));
      const auto b = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, needle)));
      return static_cast<std::uint64_t>(a) | (static_cast<std::uint64_t>(b) << 32);
    };
    for (std::size_t b = 0; b < blocks; ++b, p += 64, base += 64) {
      const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      step_block(p, base, {mask(lo, hi, quote), mask(lo, hi, delim), mask(lo, hi, lf) | mask(lo, hi, cr)}, offsets);
    }
  }

  static bool has_avx2() {
    static const bool yes =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
    return yes;
  }

  // The bits from `i` (0..64) on.
  static std::uint64_t from(unsigned i) {
    return i >= 64 ? 0 : ~std::uint64_t{0} << i;
  }

  // One block through the scanner's rules, visiting only its quotes and line ends.
  [[gnu::always_inline]] inline void step_block(const char* p, std::uint64_t base, BlockMasks m,
                                                std::vector<std::uint64_t>& offsets) {
    unsigned i = 0;
    while (i < 64) {
      if (in_quotes_) {
        if (quote_pending_) {
          quote_pending_ = false;
          if (p[i] == '"') {  // doubled
            ++i;
            continue;
          }
          in_quotes_ = false;
          field_start_ = false;
          continue;  // byte i is read again as unquoted text
        }
        const std::uint64_t next = m.quotes & from(i);
        if (next == 0) return;
        i = static_cast<unsigned>(std::countr_zero(next)) + 1;
        quote_pending_ = true;
        continue;
      }
      if (between_) {
        const std::uint64_t text = ~m.ends & from(i);
        if (text == 0) return;
        i = static_cast<unsigned>(std::countr_zero(text));
        between_ = false;
        offsets.push_back(base + i);
        field_start_ = true;
        fields_ = 1;
      }
      // Inside a record, unquoted: only a line end or a quote changes the state; the
      // delimiters before it are counted at once, and the byte before it says whether a
      // quote there opens a field.
      const std::uint64_t events = (m.ends | m.quotes) & from(i);
      const unsigned j = events == 0 ? 64 : static_cast<unsigned>(std::countr_zero(events));
      const std::uint64_t run = from(i) & ~from(j);
      fields_ += static_cast<std::size_t>(std::popcount(m.delims & run));
      if (j > i) field_start_ = ((m.delims >> (j - 1)) & 1) != 0;
      if (j == 64) return;
      if ((m.ends >> j) & 1) {
        end_record();
      } else if (field_start_) {
        in_quotes_ = true;
        field_start_ = false;
      } else {
        field_start_ = false;  // a quote inside unquoted text is an ordinary character
      }
      i = j + 1;
    }
  }
#endif

  void end_record() {
    between_ = true;
    if (fields_ > widest_) widest_ = fields_;
  }

  char delim_;
  bool bytewise_;
  bool between_ = true;
  bool in_quotes_ = false;
  bool quote_pending_ = false;
  bool field_start_ = true;
  std::size_t fields_ = 0;
  std::size_t widest_ = 0;
};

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

// Reserves room for the offsets of the whole file from the records found in its head, with a
// quarter to spare: growing by doubling would hold the old and the new array at once, three
// times the index's size for a moment. Only the part that gets filled is ever touched.
void reserve_for_file(std::vector<std::uint64_t>& offsets, std::uint64_t head_bytes, std::uint64_t file_size) {
  if (offsets.empty() || head_bytes == 0 || file_size <= head_bytes) return;
  const double per_byte = static_cast<double>(offsets.size()) / static_cast<double>(head_bytes);
  // A record takes at least two bytes (a character and a line end) after the first.
  const std::uint64_t most = file_size / 2 + 1;
  const auto estimate = static_cast<std::uint64_t>(per_byte * static_cast<double>(file_size) * 1.25) + 64;
  try {
    offsets.reserve(static_cast<std::size_t>(std::min(estimate, most)));
  } catch (const std::bad_alloc&) {
    // A head far from the rest's shape asked for too much: the array grows as it goes instead.
  }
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
  std::optional<fs::RegularFile> file;
  try {
    file.emplace(path);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to read file: ") + e.what());
  }
  const std::uint64_t size = file->size_at_open();

  CsvIndex index;
  const bool tsv = is_tsv_path(path);
  DelimiterSniffer sniffer;
  std::string head;  // the first piece, for the delimiter, the header and the column types
  std::optional<CsvRecordScanner> scanner;
  std::uint64_t offset = 0;
  // The file is read once, and each piece goes both to the record scan and to the UTF-8 check,
  // each on a thread of its own: the three take about as long as the slowest, where the scan
  // and the check each reading the file would copy it twice.
  //
  // The head is taken a whole kChunk at a time, as it always was, so that the rows the column
  // types are guessed from do not depend on the size of the pieces read.
  std::size_t next_look = kChunk;
  const auto find_records = [&](std::string_view chunk) {
    if (!scanner) {
      head.append(chunk);
      sniffer.feed(chunk);
      offset += chunk.size();
      if (head.size() < next_look) return true;
      if (!tsv && !sniffer.done() && head.size() < 4 * kChunk) {
        next_look = head.size() + kChunk;
        return true;
      }
      index.delimiter = tsv ? '\t' : sniffer.delimiter();
      scanner.emplace(index.delimiter);
      scanner->feed(head, 0, index.offsets);
      reserve_for_file(index.offsets, head.size(), size);
    } else {
      scanner->feed(chunk, offset, index.offsets);
      offset += chunk.size();
    }
    return true;
  };
  utf8::StreamValidator validator;
  std::uint64_t last_report = 0;
  const auto read_at = [&](std::uint64_t at, char* into, std::size_t max) -> std::size_t {
    try {
      return file->read_at(at, into, max);
    } catch (const fs::IoError& e) {
      throw CommandError(std::string("Failed to read file: ") + e.what());
    }
  };
  relay_pieces(
      {},
      [&](std::string_view chunk) {
        find_records(chunk);
        if (progress && offset - last_report >= (64u << 20)) {
          last_report = offset;
          progress(offset, size);
        }
        return true;
      },
      [&](std::string_view chunk) { return validator.feed(chunk); }, read_at);
  if (auto err = validator.finish()) throw FormatError::encoding(err->describe());
  if (!scanner) {
    index.delimiter = tsv ? '\t' : sniffer.delimiter();
    scanner.emplace(index.delimiter);
    scanner->feed(head, 0, index.offsets);
  }
  scanner->finish();
  index.file_size = offset;
  index.column_count = scanner->widest();
  // No shrink_to_fit: it would copy the index, holding it twice at the end of the pass, while
  // the unused tail of the reservation was never touched and takes no memory.
  read_head(index, head, head.size() == offset);
  return index;
}

std::vector<std::uint64_t> scan_csv_records(std::string_view text, char delimiter, std::size_t piece, bool bytewise,
                                            std::size_t& widest) {
  CsvRecordScanner scanner(delimiter, bytewise);
  std::vector<std::uint64_t> offsets;
  if (piece == 0) piece = text.size() + 1;
  for (std::size_t at = 0; at < text.size(); at += piece) scanner.feed(text.substr(at, piece), at, offsets);
  scanner.finish();
  widest = scanner.widest();
  return offsets;
}

CsvIndex build_csv_index_from_text(std::string_view text, std::string_view path) {
  if (auto err = utf8::validate(text)) throw FormatError::encoding(err->describe());
  CsvIndex index;
  index.delimiter = choose_delimiter(text, path);
  CsvRecordScanner scanner(index.delimiter);
  scanner.feed(text, 0, index.offsets);
  scanner.finish();
  index.file_size = text.size();
  index.column_count = scanner.widest();
  read_head(index, text, true);
  return index;
}

}  // namespace quiren
