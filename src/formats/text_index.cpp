/*
 * Records where each line of a text begins, so that a run of lines can later be read or searched
 * without loading the whole file. Building checks the text as UTF-8 and stores one byte offset per
 * line, from a file or from text in memory; a separate reader checks and counts a stream but keeps
 * only a bounded head. TextFile turns line numbers into byte ranges through the index and opens
 * its path again for a read or search. The offsets hold only while the file keeps the contents it
 * was indexed from.
 */
#include "formats/text_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "formats/format_error.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/text.h"
#include "util/utf8.h"

namespace quiren {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// About how much of the file one step of a search holds (whole lines, at least one).
constexpr std::uint64_t kPiece = 8 << 20;

[[noreturn]] void read_failed(const std::string& os_error) {
  throw CommandError("Failed to read file: " + os_error);
}

// Owns the descriptor and closes it once, which is why it cannot be copied.
class Fd {
 public:
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    if (fd_ < 0) read_failed(fs::os_error_message(errno));
  }
  ~Fd() { ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  // Fills out with exactly size bytes or throws. pread may return fewer bytes than asked, hence
  // the loop.
  void read_at(std::uint64_t offset, std::size_t size, std::string& out) const {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) read_failed(fs::os_error_message(errno));
      // The range comes from the index, so an early end of file means the file has shrunk since.
      if (got == 0) read_failed("the file became shorter while it was read");
      done += static_cast<std::size_t>(got);
    }
  }

 private:
  int fd_;
};

// The line starts of a text fed in pieces.
class LineScanner {
 public:
  explicit LineScanner(std::vector<std::uint64_t>& starts) : starts_(starts) {}

  void feed(std::string_view chunk) {
    if (chunk.empty()) return;
    // Only text that has bytes gets a first line; an empty file has none.
    if (offset_ == 0) starts_.push_back(0);
    const char* base = chunk.data();
    const char* end = base + chunk.size();
    for (const char* p = base; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
      starts_.push_back(offset_ + static_cast<std::uint64_t>(p - base) + 1);
    offset_ += chunk.size();
  }
  // The start after a final "\n" begins no line.
  void finish() {
    // "ab\ncd\n" gives starts 0, 3 and 6; 6 is also the size, so it goes and two lines remain.
    if (!starts_.empty() && starts_.back() == offset_) starts_.pop_back();
  }
  std::uint64_t size() const { return offset_; }

 private:
  std::vector<std::uint64_t>& starts_;
  std::uint64_t offset_ = 0;
};

// The text of a line without its line end ("\n" or "\r\n").
std::string_view without_line_end(std::string_view line) {
  // A "\r" counts as part of the line end only before "\n"; alone it stays in the text.
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return line;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void ascii_lower(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[n] is the first byte left out. For "aé" (three bytes) and a limit of 2 it is the second
  // byte of "é", so n drops to 1 and "a" is kept.
  std::size_t n = max_bytes;
  // Step back over continuation bytes to the start of the character that would be cut.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

TextIndex build_text_index(const std::string& path, std::string_view error_prefix, const TextProgress& progress) {
  std::optional<fs::RegularFile> file;
  try {
    file.emplace(path);
  } catch (const fs::IoError& e) {
    read_failed(e.what());
  }
  TextIndex index;
  LineScanner scanner(index.starts);
  utf8::StreamValidator validator;
  std::string buffer(kChunk, '\0');
  std::uint64_t last_report = 0;
  for (;;) {
    std::size_t got = 0;
    try {
      got = file->read(buffer.data(), buffer.size());
    } catch (const fs::IoError& e) {
      read_failed(e.what());
    }
    if (got == 0) break;
    std::string_view chunk(buffer.data(), got);
    // A refused chunk ends the reading, and finish() below is asked for the error.
    if (!validator.feed(chunk)) break;
    scanner.feed(chunk);
    // Reports once at least 64 MiB have come in since the last report, so small files report
    // nothing.
    if (progress && scanner.size() - last_report >= (64u << 20)) {
      last_report = scanner.size();
      progress(scanner.size(), file->size_at_open());
    }
  }
  if (auto err = validator.finish()) throw FormatError::encoding(std::string(error_prefix) + err->describe());
  scanner.finish();
  index.file_size = scanner.size();
  index.starts.shrink_to_fit();
  return index;
}

TextIndex build_text_index_from_text(std::string_view text, std::string_view error_prefix) {
  if (auto err = utf8::validate(text)) throw FormatError::encoding(std::string(error_prefix) + err->describe());
  TextIndex index;
  LineScanner scanner(index.starts);
  scanner.feed(text);
  scanner.finish();
  index.file_size = text.size();
  return index;
}

TextHead read_text_head(const ChunkSource& next, std::size_t cap, std::string_view error_prefix) {
  TextHead out;
  utf8::StreamValidator validator;
  std::uint64_t newlines = 0;
  // Starting as "\n" makes empty input count zero lines, while a last line without a line end
  // still adds one.
  char last = '\n';
  for (std::string_view chunk = next(); !chunk.empty(); chunk = next()) {
    if (!validator.feed(chunk)) break;
    newlines += static_cast<std::uint64_t>(std::count(chunk.begin(), chunk.end(), '\n'));
    last = chunk.back();
    out.total_bytes += chunk.size();
    // Keeps up to one byte more than cap, which is how the code below knows that something was
    // left out. Reading goes on regardless, since the check and the counts cover the whole input.
    if (out.head.size() <= cap) out.head.append(chunk.substr(0, cap + 1 - out.head.size()));
  }
  if (auto err = validator.finish()) throw FormatError::encoding(std::string(error_prefix) + err->describe());
  out.line_count = static_cast<std::size_t>(newlines + (last != '\n' ? 1 : 0));
  if (out.head.size() > cap) {
    out.truncated = true;
    // Prefers to end on a whole line: with a cap of 5, "ab\ncdef" is cut to "ab\n". A first line
    // longer than the cap is cut between characters instead.
    const std::size_t end = out.head.rfind('\n', cap - 1);
    out.head.resize(end != std::string::npos ? end + 1 : utf8_prefix(out.head, cap).size());
  }
  return out;
}

std::vector<WindowLine> TextFile::read_lines(std::uint64_t start, std::uint64_t count,
                                             std::size_t max_line_bytes) const {
  std::vector<WindowLine> out;
  const std::uint64_t lines = index_.line_count();
  if (start >= lines || count == 0) return out;
  const std::uint64_t end = std::min(lines, start + count);
  out.reserve(static_cast<std::size_t>(end - start));
  Fd fd(path_);
  std::string piece;
  for (std::uint64_t l = start; l < end; ++l) {
    const std::uint64_t begin = index_.line_begin(l);
    const std::uint64_t stop = index_.line_end(l);
    // A line far longer than what is handed out is read only as far as needed: the rest of it
    // (and its line end) need not come off the disk.
    const std::uint64_t want = std::min<std::uint64_t>(stop - begin, std::uint64_t{max_line_bytes} + 4);
    fd.read_at(begin, static_cast<std::size_t>(want), piece);
    std::string_view text = want == stop - begin ? without_line_end(piece) : std::string_view(piece);
    WindowLine line;
    std::string_view kept = utf8_prefix(text, max_line_bytes);
    line.cut = kept.size() < text.size();
    line.text.assign(kept);
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<TextFile::Match> TextFile::search(std::string_view query, bool case_sensitive, std::size_t max_matches,
                                              bool& more) const {
  more = false;
  std::vector<Match> out;
  const std::uint64_t lines = index_.line_count();
  if (query.empty() || lines == 0 || max_matches == 0) return out;
  // Matches lie within one line, so a query with a line break has none.
  if (query.find('\n') != std::string_view::npos) return out;

  // A query of letters outside ASCII is compared line by line through the full case mapping;
  // an ASCII one folds the bytes in place, so offsets stay those of the file.
  const bool fold_unicode = !case_sensitive && !is_ascii(query);
  std::string needle(query);
  if (fold_unicode) {
    needle = text::to_lower(query);
  } else if (!case_sensitive) {
    ascii_lower(needle);
  }
  // The searcher holds iterators into needle, which must stay alive and unchanged from here on.
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());

  Fd fd(path_);
  std::string piece;
  const auto& starts = index_.starts;
  std::uint64_t line = 0;
  while (line < lines) {
    // A run of whole lines of about kPiece bytes (at least one line, however long).
    const std::uint64_t base = index_.line_begin(line);
    auto limit = std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(line) + 1, starts.end(), base + kPiece);
    const std::uint64_t last = std::max(line + 1, static_cast<std::uint64_t>(limit - starts.begin()) - 1);
    const std::uint64_t end = index_.line_end(last - 1);
    fd.read_at(base, static_cast<std::size_t>(end - base), piece);

    if (fold_unicode) {
      for (std::uint64_t l = line; l < last; ++l) {
        const std::uint64_t b = index_.line_begin(l) - base;
        const std::string lower =
            text::to_lower(without_line_end(std::string_view(piece).substr(b, index_.line_end(l) - base - b)));
        // Numbers the matches within a line from 0. Full case mapping can change a line's byte
        // length, so an offset in lower would not fit the file.
        std::uint32_t ordinal = 0;
        for (auto it = lower.begin();;) {
          auto [m, m_end] = searcher(it, lower.end());
          if (m == lower.end()) break;
          // Checked only once a further match is found, so exactly max_matches matches leave more
          // false.
          if (out.size() == max_matches) {
            more = true;
            return out;
          }
          out.push_back({l, ordinal++});
          // Matches do not overlap: "aa" is found twice in "aaaa".
          it = m_end;
        }
      }
    } else {
      if (!case_sensitive) ascii_lower(piece);
      std::uint64_t current = line;
      std::uint32_t ordinal = 0;
      // The needle holds no "\n", so no match can span two lines and the whole piece is searched
      // in one go.
      for (auto it = piece.cbegin();;) {
        auto [m, m_end] = searcher(it, piece.cend());
        if (m == piece.cend()) break;
        const std::uint64_t at = base + static_cast<std::uint64_t>(m - piece.cbegin());
        const std::uint64_t l =
            static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
        // A match that reaches into the line end ("x\r" against "x\r\n") is not in the line's text.
        const std::uint64_t b = index_.line_begin(l) - base;
        const std::size_t content =
            without_line_end(std::string_view(piece).substr(b, index_.line_end(l) - base - b)).size();
        if (static_cast<std::uint64_t>(m_end - piece.cbegin()) > b + content) {
          it = m + 1;
          continue;
        }
        // Matches come in file order, so a change of line is enough to restart the numbering.
        if (l != current) {
          current = l;
          ordinal = 0;
        }
        if (out.size() == max_matches) {
          more = true;
          return out;
        }
        out.push_back({l, ordinal++});
        it = m_end;
      }
    }
    line = last;
  }
  return out;
}

}  // namespace quiren
