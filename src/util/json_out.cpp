/*
 * Produces JSON text, either by the library's dump or by string escaping done here that skips
 * clean text eight bytes at a time. append_compact walks a value recursively and sends its keys
 * and strings to append_string, which escapes valid UTF-8 directly and leaves the rest to the
 * library. escaped_size and write_escaped are a pair for callers with their own buffer: measure
 * first, then write. Those two do not check for UTF-8.
 */
#include "util/json_out.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "util/utf8.h"

namespace quiren::json_out {

std::string stored(const Json& value) {
  // With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw.
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// Whether any byte of `w` is below 0x20, a '"' or a '\\' (the classic "has zero byte" test on
// the word and on its XORs with the two quoted characters). May flag bytes at or above 0x80
// too; the byte loop then sorts those out.
inline bool needs_escape(std::uint64_t w) {
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t slash = w ^ (kOnes * '\\');
  const std::uint64_t lt = w - kOnes * 0x20;
  const std::uint64_t zq = quote - kOnes;
  const std::uint64_t zs = slash - kOnes;
  // For a newline, 0x0A - 0x20 wraps to 0xEA, whose high bit survives the mask; for "A", 0x41 -
  // 0x20 = 0x21 leaves it clear.
  return ((lt & ~w) | (zq & ~quote) | (zs & ~slash)) & kHigh;
}

void escape_valid(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  out.push_back('"');
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t w;
      // memcpy because p + i need not be aligned for a 64-bit read.
      std::memcpy(&w, p + i, 8);
      if (!needs_escape(w)) {
        i += 8;
        continue;
      }
    }
    // A flagged word, or a tail under eight bytes, advances one byte here before the word test is
    // tried again.
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(p + run, i - run);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
    run = ++i;
  }
  out.append(p + run, n - run);
  out.push_back('"');
}

}  // namespace

std::size_t escaped_size(std::string_view s) {
  std::size_t n = s.size() + 2;
  std::size_t i = 0;
  while (i < s.size()) {
    if (i + 8 <= s.size()) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + i, 8);
      if (!needs_escape(w)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
      n += 1;
    else if (c < 0x20)
      n += 5;
  }
  return n;
}

// Needs room for escaped_size(s) bytes at p, since nothing here checks bounds. Returns the
// position after the closing quote and writes no terminating NUL.
char* write_escaped(char* p, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  *p++ = '"';
  std::size_t run = 0;  // the first byte not yet copied
  std::size_t i = 0;
  while (i < s.size()) {
    if (i + 8 <= s.size()) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + i, 8);
      if (!needs_escape(w)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    std::memcpy(p, s.data() + run, i - run);
    p += i - run;
    *p++ = '\\';
    switch (c) {
      case '"':
      case '\\':
        *p++ = static_cast<char>(c);
        break;
      case '\b':
        *p++ = 'b';
        break;
      case '\f':
        *p++ = 'f';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\r':
        *p++ = 'r';
        break;
      case '\t':
        *p++ = 't';
        break;
      default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0xF];
    }
    // The run restarts after the escaped byte, so its raw form is never copied.
    run = ++i;
  }
  std::memcpy(p, s.data() + run, s.size() - run);
  p += s.size() - run;
  *p++ = '"';
  return p;
}

void append_string(std::string& out, std::string_view text) {
  if (!utf8::is_valid(text)) {
    out += compact(Json(std::string(text)));
    return;
  }
  // Room for the text and a few escapes, so a long text is copied once.
  out.reserve(out.size() + text.size() + text.size() / 16 + 2);
  escape_valid(out, text);
}

std::string quoted(std::string_view text) {
  std::string out;
  append_string(out, text);
  return out;
}

void append_compact(std::string& out, const Json& value) {
  if (value.is_string()) {
    append_string(out, value.get_ref<const std::string&>());
  } else if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out.push_back(',');
      first = false;
      append_string(out, key);
      out.push_back(':');
      append_compact(out, member);
    }
    out.push_back('}');
  } else if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      append_compact(out, element);
    }
    out.push_back(']');
  } else {
    // Numbers, booleans and null hold no text to escape, so the library writes them.
    out += compact(value);
  }
}

// Goes through the shortest decimal that identifies the float, so 0.1f becomes the double 0.1; a
// plain cast would print as 0.10000000149011612.
double float32(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  return d;
}

}  // namespace quiren::json_out
