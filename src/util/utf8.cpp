#include "util/utf8.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>

#include "util/fs.h"

namespace quiren::utf8 {

std::string DecodeError::describe() const {
  if (error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline bool is_cont(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Width of the sequence a lead byte starts; 0 for bytes that never start one.
inline int lead_width(unsigned char b) {
  if (b < 0x80) return 1;
  if (b < 0xC2) return 0;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  if (b < 0xF5) return 4;
  return 0;
}

// Checks the sequence starting at i. Returns 0 on success with `width` set, otherwise the
// error: >0 is the length of the maximal invalid subpart, -1 means the input ended inside it.
inline int check_sequence(const unsigned char* p, std::size_t n, std::size_t i, int& width) {
  const unsigned char first = p[i];
  width = lead_width(first);
  if (width == 0) return 1;
  if (i + 1 >= n) return -1;
  const unsigned char second = p[i + 1];
  switch (width) {
    case 2:
      return is_cont(second) ? 0 : 1;
    case 3: {
      bool ok = (first == 0xE0 && second >= 0xA0 && second <= 0xBF) ||
                (first >= 0xE1 && first <= 0xEC && is_cont(second)) ||
                (first == 0xED && second >= 0x80 && second <= 0x9F) || (first >= 0xEE && is_cont(second));
      if (!ok) return 1;
      if (i + 2 >= n) return -1;
      return is_cont(p[i + 2]) ? 0 : 2;
    }
    default: {
      bool ok = (first == 0xF0 && second >= 0x90 && second <= 0xBF) ||
                (first >= 0xF1 && first <= 0xF3 && is_cont(second)) ||
                (first == 0xF4 && second >= 0x80 && second <= 0x8F);
      if (!ok) return 1;
      if (i + 2 >= n) return -1;
      if (!is_cont(p[i + 2])) return 2;
      if (i + 3 >= n) return -1;
      return is_cont(p[i + 3]) ? 0 : 3;
    }
  }
}

// Where a character that the end of `bytes` cuts short begins: the last lead byte, when fewer
// bytes follow it than it announces; the size of `bytes` when the text ends on a whole one.
std::size_t start_of_unfinished_tail(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::size_t follow = 0;
  while (follow < 3 && follow < n && is_cont(static_cast<unsigned char>(bytes[n - 1 - follow]))) ++follow;
  if (follow == n) return n;
  const std::size_t lead = n - 1 - follow;
  const int width = lead_width(static_cast<unsigned char>(bytes[lead]));
  return width > static_cast<int>(follow + 1) ? lead : n;
}

}  // namespace

std::optional<DecodeError> validate(std::string_view bytes) {
  // The vectorised check answers the common case (valid text) at memory speed; the scalar walk
  // below only runs to find and describe the first invalid spot.
  if (simdjson::validate_utf8(bytes.data(), bytes.size())) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII fast path: skip whole words without a high bit.
    if (p[i] < 0x80) {
      while (i + 16 <= n) {
        std::uint64_t a, b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, p + i + 8, 8);
        if ((a | b) & kHighBits) break;
        i += 16;
      }
      while (i < n && p[i] < 0x80) ++i;
      if (i >= n) break;
    }
    int width = 0;
    int err = check_sequence(p, n, i, width);
    if (err > 0) return DecodeError{i, static_cast<std::size_t>(err)};
    if (err < 0) return DecodeError{i, std::nullopt};
    i += static_cast<std::size_t>(width);
  }
  return std::nullopt;
}

bool StreamValidator::feed(std::string_view chunk) {
  if (error_) return false;
  std::string joined;
  std::string_view view = chunk;
  if (!carry_.empty()) {
    // Complete the carried sequence with at most three bytes of the new chunk.
    joined = carry_;
    joined.append(chunk.substr(0, 3));
    auto err = validate(joined);
    if (err && err->error_len) {
      error_ = DecodeError{consumed_ + err->valid_up_to, err->error_len};
      return false;
    }
    // Find how much of the new chunk the carried sequence used.
    int width = lead_width(static_cast<unsigned char>(carry_[0]));
    if (joined.size() < static_cast<std::size_t>(width)) {
      carry_ = joined;  // still incomplete: the chunk was tiny
      return true;
    }
    std::size_t used = static_cast<std::size_t>(width) - carry_.size();
    consumed_ += static_cast<std::size_t>(width);
    carry_.clear();
    view = chunk.substr(used);
  }
  // A chunk cut at an arbitrary byte often ends inside a character. Checking it whole would
  // fail the vectorised check and walk the whole chunk byte by byte to find that out, so the
  // unfinished character at its end is set aside first, and carried when it is a valid start.
  const std::size_t cut = start_of_unfinished_tail(view);
  if (cut < view.size() && simdjson::validate_utf8(view.data(), cut)) {
    const auto tail = validate(view.substr(cut));
    if (tail && !tail->error_len && tail->valid_up_to == 0) {
      consumed_ += cut;
      carry_.assign(view.substr(cut));
      return true;
    }
  }
  auto err = validate(view);
  if (!err) {
    consumed_ += view.size();
    return true;
  }
  if (err->error_len) {
    error_ = DecodeError{consumed_ + err->valid_up_to, err->error_len};
    return false;
  }
  consumed_ += err->valid_up_to;
  carry_.assign(view.substr(err->valid_up_to));
  return true;
}

namespace {

// Feeds `v` the bytes of the text in [from, to), or to its end when `to` is past it, a piece at
// a time; false as soon as `v` has seen an invalid spot, or when `stop` is set (the other half
// found one first). Counts the bytes fed into `fed`.
bool feed_file_range(StreamValidator& v, const ReadAt& read_at, std::uint64_t from, std::uint64_t to,
                     std::uint64_t& fed, const std::atomic<bool>* stop = nullptr) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string buffer(kPiece, '\0');
  while (from < to) {
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, to - from));
    const std::size_t got = read_at(from, buffer.data(), want);
    if (got == 0) break;
    from += got;
    fed += got;
    if (!v.feed({buffer.data(), got})) return false;
  }
  return true;
}

}  // namespace

bool StreamValidator::feed_file(const fs::RegularFile& file, std::uint64_t offset, std::uint64_t parallel_from) {
  return feed_at([&](std::uint64_t at, char* into, std::size_t max) { return file.read_at(at, into, max); },
                 file.size_at_open(), offset, parallel_from);
}

bool StreamValidator::feed_at(const ReadAt& read_at, std::uint64_t size, std::uint64_t offset,
                              std::uint64_t parallel_from) {
  constexpr auto kToTheEnd = std::numeric_limits<std::uint64_t>::max();
  if (error_) return false;
  std::uint64_t fed = 0;
  if (offset >= size || size - offset < std::max<std::uint64_t>(parallel_from, 1))
    return feed_file_range(*this, read_at, offset, kToTheEnd, fed);

  // The far half starts on a lead byte where there is one within a character's length, so that
  // when the text is valid both halves are valid on their own.
  std::uint64_t split = offset + (size - offset) / 2;
  char probe[4];
  const std::size_t probed = read_at(split, probe, sizeof probe);
  for (std::size_t k = 0; k < probed && is_cont(static_cast<unsigned char>(probe[k])); ++k) ++split;

  StreamValidator far;
  bool far_valid = false;
  std::uint64_t far_fed = 0;
  std::atomic<bool> near_done_badly{false};  // the far half's reading is then of no use
  std::thread helper([&] {
    try {
      far_valid = feed_file_range(far, read_at, split, kToTheEnd, far_fed, &near_done_badly) && !far.finish();
    } catch (...) {
      far_valid = false;  // read again below, where the error reaches the caller
    }
  });
  bool near_valid = false;
  try {
    near_valid = feed_file_range(*this, read_at, offset, split, fed);
  } catch (...) {
    near_done_badly = true;
    helper.join();
    throw;
  }
  if (!near_valid) near_done_badly = true;
  helper.join();
  // An invalid spot in the near half is the first one: it was found in order.
  if (!near_valid) return false;
  if (far_valid && carry_.empty()) {
    consumed_ += far_fed;
    return true;
  }
  // A character across the split, or an invalid spot in the far half: the far half is fed here
  // in order after all, so that the spot is placed and described exactly as feed() would.
  return feed_file_range(*this, read_at, split, kToTheEnd, fed);
}

std::optional<DecodeError> StreamValidator::finish() {
  if (error_) return error_;
  if (!carry_.empty()) return DecodeError{consumed_, std::nullopt};
  return std::nullopt;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int width = lead_width(b0);
  if (width < 2 || pos + static_cast<std::size_t>(width) > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  char32_t cp = b0 & (0xFF >> (width + 1));
  for (int k = 1; k < width; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  pos += static_cast<std::size_t>(width);
  return cp;
}

void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace quiren::utf8
