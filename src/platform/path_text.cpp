#include "platform/path_text.h"

#include "util/utf8.h"

namespace quiren {

std::string lossy_utf8(std::string_view bytes) {
  auto err = utf8::validate(bytes);
  if (!err) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  while (err) {
    out.append(bytes.substr(0, err->valid_up_to));
    out.append("\xEF\xBF\xBD");
    if (!err->error_len) return out;  // ends inside a sequence
    bytes.remove_prefix(err->valid_up_to + *err->error_len);
    err = utf8::validate(bytes);
  }
  out.append(bytes);
  return out;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr char32_t kTagBase = 0xE0000;                     // tag characters mirror ASCII

void append_escaped_byte(std::string& out, unsigned char byte) {
  constexpr const char* kHex = "0123456789ABCDEF";
  out.append(kReplacement);
  utf8::append_code_point(out, kTagBase + static_cast<unsigned char>(kHex[byte >> 4]));
  utf8::append_code_point(out, kTagBase + static_cast<unsigned char>(kHex[byte & 0xF]));
}

// The hex digit a tag character spells, or -1.
int tag_hex(char32_t cp) {
  if (cp >= kTagBase + '0' && cp <= kTagBase + '9') return static_cast<int>(cp - kTagBase - '0');
  if (cp >= kTagBase + 'A' && cp <= kTagBase + 'F') return static_cast<int>(cp - kTagBase - 'A' + 10);
  return -1;
}

// Copies valid UTF-8, escaping the bytes of each U+FFFD it holds.
void append_valid(std::string& out, std::string_view text) {
  for (auto at = text.find(kReplacement); at != std::string_view::npos; at = text.find(kReplacement)) {
    out.append(text.substr(0, at));
    for (char c : kReplacement) append_escaped_byte(out, static_cast<unsigned char>(c));
    text.remove_prefix(at + kReplacement.size());
  }
  out.append(text);
}

}  // namespace

std::string path_for_page(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (auto err = utf8::validate(bytes); err; err = utf8::validate(bytes)) {
    append_valid(out, bytes.substr(0, err->valid_up_to));
    std::size_t bad = err->error_len.value_or(bytes.size() - err->valid_up_to);
    for (char c : bytes.substr(err->valid_up_to, bad)) append_escaped_byte(out, static_cast<unsigned char>(c));
    bytes.remove_prefix(err->valid_up_to + bad);
  }
  append_valid(out, bytes);
  return out;
}

std::string path_from_page(std::string_view text) {
  // Text that is not UTF-8 did not come from the page (JSON is UTF-8): it is taken as it is.
  if (text.find(kReplacement) == std::string_view::npos || !utf8::is_valid(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (auto at = text.find(kReplacement); at != std::string_view::npos; at = text.find(kReplacement)) {
    out.append(text.substr(0, at));
    std::size_t pos = at + kReplacement.size();
    int high = -1, low = -1;
    if (pos < text.size()) high = tag_hex(utf8::next_code_point(text, pos));
    if (high >= 0 && pos < text.size()) low = tag_hex(utf8::next_code_point(text, pos));
    if (high >= 0 && low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      text.remove_prefix(pos);
    } else {
      out.append(kReplacement);  // a bare U+FFFD (typed, or from older lists): itself
      text.remove_prefix(at + kReplacement.size());
    }
  }
  out.append(text);
  return out;
}

}  // namespace quiren
