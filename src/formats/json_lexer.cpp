/*
 * Reads JSON string and number tokens in place, checking their syntax and decoding only what the
 * caller asks for. The string readers jump from one special byte to the next with a block scan,
 * and the number reader tells exact 64-bit integers from doubles. The token readers that take the
 * position by reference leave it just after the token. Failures carry a byte offset, which is
 * turned into a line and column only when a message is needed.
 */
#include "formats/json_lexer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "util/utf8.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quiren::json {

// The column is the count of bytes between the line's start and the offset. Syntax errors mostly
// pass the offset one past the bad byte, which makes the column count from 1: in "[1,]" the
// bracket at index 3 is reported with offset 4, so column 4.
std::string describe(std::string_view text, const SyntaxError& err) {
  std::size_t at = err.offset < text.size() ? err.offset : text.size();
  std::string_view before = text.substr(0, at);
  auto nl = before.rfind('\n');
  std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  std::size_t line = 1;
  for (std::size_t i = 0; i < line_start; ++i)
    if (text[i] == '\n') ++line;
  return std::string(err.what) + " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// The XOR turns bytes equal to `b` into zero; subtracting one from a zero byte sets its high bit,
// and `~x` drops bytes that had that bit already.
inline std::uint64_t has_byte(std::uint64_t w, unsigned char b) {
  std::uint64_t x = w ^ (kOnes * b);
  return (x - kOnes) & ~x & kHigh;
}
// Works for `n` up to 128. `~w` keeps bytes of 0x80 and above, as in multi-byte UTF-8, from being
// flagged.
inline std::uint64_t has_less(std::uint64_t w, unsigned char n) {
  return (w - kOnes * n) & ~w & kHigh;
}

// The first quote, backslash or control character at or after `pos`, or the text's end.
// Sixteen bytes at a time where SSE2 is there, then eight; the lowest flagged byte of a block
// is the one sought (the word test's borrows flag only bytes above a true match).
std::size_t find_special(std::string_view text, std::size_t pos) {
  const char* p = text.data();
  const std::size_t n = text.size();
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1F);
  while (pos + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
    // The unsigned minimum with 0x1F equals the byte itself just for control characters; a signed
    // comparison would also catch bytes from 0x80 up.
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                         _mm_cmpeq_epi8(_mm_min_epu8(v, below_space), v));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (mask != 0) return pos + static_cast<std::size_t>(std::countr_zero(mask));
    pos += 16;
  }
#endif
  while (pos + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + pos, 8);
    const std::uint64_t mask = has_byte(w, '"') | has_byte(w, '\\') | has_less(w, 0x20);
    if constexpr (std::endian::native == std::endian::little) {
      // The first byte in the text is the lowest in the word, so a flag at bit 23 gives 23 / 8 =
      // 2, the third byte.
      if (mask != 0) return pos + static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    } else if (mask != 0) {
      // In this byte order the lowest flag is not the first byte, so the loop below finds the
      // exact place.
      break;
    }
    pos += 8;
  }
  while (pos < n) {
    unsigned char c = static_cast<unsigned char>(p[pos]);
    if (c == '"' || c == '\\' || c < 0x20) return pos;
    ++pos;
  }
  return n;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits after "\u"; `pos` is at the first of them.
unsigned read_hex4(std::string_view text, std::size_t& pos) {
  unsigned v = 0;
  for (int k = 0; k < 4; ++k) {
    if (pos >= text.size()) fail("EOF while parsing a string", text.size());
    int h = hex_value(text[pos]);
    if (h < 0) fail("invalid escape", pos + 1);
    v = (v << 4) | static_cast<unsigned>(h);
    ++pos;
  }
  return v;
}

char32_t read_unicode_escape(std::string_view text, std::size_t& pos) {
  unsigned first = read_hex4(text, pos);
  if (first >= 0xDC00 && first <= 0xDFFF) fail("invalid unicode code point", pos);
  if (first < 0xD800 || first > 0xDBFF) return first;
  // A leading surrogate must be followed by "\u" and a trailing one.
  if (pos >= text.size()) fail("EOF while parsing a string", text.size());
  if (text[pos] != '\\') fail("lone leading surrogate in hex escape", pos + 1);
  if (pos + 1 >= text.size()) fail("EOF while parsing a string", text.size());
  if (text[pos + 1] != 'u') fail("unexpected end of hex escape", pos + 2);
  pos += 2;
  unsigned second = read_hex4(text, pos);
  if (second < 0xDC00 || second > 0xDFFF) fail("lone leading surrogate in hex escape", pos);
  return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

}  // namespace

// `pos` must be at the opening quote and ends after the closing one. Returns true when the token
// has no escapes. With a null `out` the checks are the same but nothing is stored; on failure
// `out` may already hold part of the string.
bool read_string(std::string_view text, std::size_t& pos, std::string* out) {
  ++pos;  // the opening quote
  bool plain = true;
  for (;;) {
    std::size_t stop = find_special(text, pos);
    if (out) out->append(text.substr(pos, stop - pos));
    if (stop >= text.size()) fail("EOF while parsing a string", text.size());
    char c = text[stop];
    if (c == '"') {
      pos = stop + 1;
      return plain;
    }
    // The scan stops at just three kinds of byte, so what is neither quote nor backslash here is a
    // control character.
    if (c != '\\') fail("control character (\\u0000-\\u001F) found while parsing a string", stop + 1);
    plain = false;
    pos = stop + 1;
    if (pos >= text.size()) fail("EOF while parsing a string", text.size());
    char e = text[pos++];
    char decoded = 0;
    switch (e) {
      case '"':
        decoded = '"';
        break;
      case '\\':
        decoded = '\\';
        break;
      case '/':
        decoded = '/';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
        break;
      case 'u': {
        char32_t cp = read_unicode_escape(text, pos);
        if (out) utf8::append_code_point(*out, cp);
        // The code point is already appended, so the single-byte push below must be skipped.
        continue;
      }
      default:
        fail("invalid escape", pos);
    }
    if (out) out->push_back(decoded);
  }
}

// Never throws: false means an escape, a control character or a missing closing quote, and
// read_string then decodes or reports it. `end` is the closing quote's offset only when the result
// is true.
bool plain_string(std::string_view text, std::size_t pos, std::size_t& end) {
  std::size_t stop = find_special(text, pos + 1);
  end = stop;
  return stop < text.size() && text[stop] == '"';
}

namespace {

bool is_digit(std::size_t pos, std::string_view text) {
  return pos < text.size() && text[pos] >= '0' && text[pos] <= '9';
}

// At least one digit must follow; otherwise the number is cut short or malformed.
void require_digit(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) fail("EOF while parsing a value", text.size());
  if (!is_digit(pos, text)) fail("invalid number", pos + 1);
}

}  // namespace

// `pos` must be at a minus sign or a digit. `value` is set only on some paths: it is untouched for
// an Integer, and for a Double that `only_check` accepts early.
NumberKind read_number(std::string_view text, std::size_t& pos, double& value, bool only_check) {
  const std::size_t start = pos;
  const bool negative = text[pos] == '-';
  if (negative) ++pos;
  require_digit(text, pos);

  // Integer part, kept exactly while it fits 64 bits.
  const std::size_t int_start = pos;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  if (text[pos] == '0') {
    ++pos;
    if (is_digit(pos, text)) fail("invalid number", pos + 1);
  } else {
    while (is_digit(pos, text)) {
      unsigned d = static_cast<unsigned>(text[pos] - '0');
      // Tests before multiplying, so nothing wraps: after 1844674407370955161 a 5 still fits,
      // while a 6 sets `overflow`. The flag stays set, and `magnitude` is not used after that.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
        overflow = true;
      else
        magnitude = magnitude * 10 + d;
      ++pos;
    }
  }
  // A lone 0 counts as no digits, so the zeros after the point set the size estimate instead.
  const std::size_t int_digits = (text[int_start] == '0') ? 0 : pos - int_start;

  bool is_float = false;
  std::size_t frac_leading_zeros = 0;
  if (pos < text.size() && text[pos] == '.') {
    is_float = true;
    ++pos;
    require_digit(text, pos);
    bool nonzero_seen = false;
    while (is_digit(pos, text)) {
      if (text[pos] != '0')
        nonzero_seen = true;
      else if (!nonzero_seen)
        ++frac_leading_zeros;
      ++pos;
    }
  }
  long long exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    is_float = true;
    ++pos;
    bool exp_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) exp_negative = text[pos++] == '-';
    require_digit(text, pos);
    while (is_digit(pos, text)) {
      // Stops growing at a billion, so a very long exponent cannot overflow, yet its digits are
      // still consumed.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[pos] - '0');
      ++pos;
    }
    if (exp_negative) exponent = -exponent;
  }

  if (!is_float && !overflow) {
    if (!negative) return NumberKind::Integer;
    // The lowest signed 64-bit value has magnitude 2^63. Integers beyond these limits go on to be
    // read as doubles.
    if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) return NumberKind::Integer;
    if (magnitude == 0) {
      value = -0.0;  // a negative zero has no integer form
      return NumberKind::Double;
    }
  }

  // The value is below 10 to the power of this.
  const long long magnitude_exp =
      (int_digits > 0 ? static_cast<long long>(int_digits) : -static_cast<long long>(frac_leading_zeros)) + exponent;
  // For 0.001e5 the estimate is -2 + 5 = 3, and 100 is indeed below 10^3.
  if (only_check && magnitude_exp < 300) return NumberKind::Double;  // far inside a double's range
  auto res = std::from_chars(text.data() + start, text.data() + pos, value);
  // The error code is the same for both directions, so the estimate decides: 1e400 gives 401 and
  // fails, 1e-400 gives -399 and becomes zero with its sign kept.
  if (res.ec == std::errc::result_out_of_range) {
    // Too small to tell from zero is zero; too large to hold is an error.
    if (magnitude_exp > 0) fail("number out of range", pos);
    value = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || !std::isfinite(value)) {
    fail("number out of range", pos);
  }
  return NumberKind::Double;
}

}  // namespace quiren::json
