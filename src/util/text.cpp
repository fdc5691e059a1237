/*
 * Maps letter case, classifies code points, trims and compares UTF-8 text. Pure ASCII input to the
 * case functions is handled by a byte loop, and anything else goes through map_case and the
 * calling thread's ICU case map. The trim functions decode one code point at a time, test it with
 * is_whitespace, and return views into the caller's bytes, so that text must outlive the result.
 */
#include "util/text.h"

#include <algorithm>
#include <memory>

#include "util/icu.h"
#include "util/utf8.h"

namespace quiren::text {

namespace {

bool is_ascii(std::string_view s) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
  // below 0x80. Empty text counts as ASCII.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct CaseMapDeleter {
  void operator()(UCaseMap* m) const { icu().ucasemap_close(m); }
};

UCaseMap* case_map() {
  // One map per thread: UCaseMap is not thread-safe to share while mapping.
  thread_local std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapDeleter>(icu().ucasemap_open("", 0, &status));
  }();
  return map.get();
}

template <typename Fn>
std::string map_case(std::string_view s, Fn fn) {
  // Room for some growth, so that one call is usually enough: 10 bytes of input get 10 + 5 + 8 =
  // 23.
  std::string out(s.size() + s.size() / 2 + 8, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t len =
      fn(case_map(), out.data(), static_cast<int32_t>(out.size()), s.data(), static_cast<int32_t>(s.size()), &status);
  // On overflow ICU still returns the full length needed, so the second call gets a buffer of
  // exactly that size. The status must be reset first, because ICU functions do nothing when
  // handed a failure code.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(len), '\0');
    status = U_ZERO_ERROR;
    len =
        fn(case_map(), out.data(), static_cast<int32_t>(out.size()), s.data(), static_cast<int32_t>(s.size()), &status);
  }
  // A failed mapping gives the input back unchanged instead of an error.
  if (U_FAILURE(status)) return std::string(s);
  out.resize(static_cast<std::size_t>(len));
  return out;
}

}  // namespace

std::string to_lower(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  return map_case(s, icu().ucasemap_utf8ToLower);
}

std::string to_upper(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (auto& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
  }
  return map_case(s, icu().ucasemap_utf8ToUpper);
}

bool is_alphabetic(char32_t c) {
  return icu().u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  auto cat = icu().u_charType(static_cast<UChar32>(c));
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

bool is_whitespace(char32_t c) {
  // ASCII is settled without ICU: space, and tab (0x09) through carriage return (0x0D).
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return icu().u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_uppercase(char32_t c) {
  return icu().u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}
bool is_lowercase(char32_t c) {
  return icu().u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

std::string_view trim_start(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    char32_t c = utf8::next_code_point(s, next);
    if (!is_whitespace(c)) break;
    pos = next;
  }
  return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte: for a trailing U+3000 (E3 80
    // 80), start moves back two bytes and all three are dropped together.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t p = start;
    char32_t c = utf8::next_code_point(s, p);
    if (!is_whitespace(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  return trim_end(trim_start(s));
}

std::size_t line_count(std::string_view s) {
  std::size_t n = static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
  // Counts an unterminated last line: "a\nb" gives 1 + 1 = 2, "a\n" stays at 1.
  if (!s.empty() && s.back() != '\n') ++n;
  return n;
}

bool starts_with_ci_ascii(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  // Only A-Z is folded, so non-ASCII letters must match byte for byte. An empty prefix matches
  // everything.
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace quiren::text
