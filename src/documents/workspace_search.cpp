#include "documents/workspace_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "documents/tree.h"
#include "platform/path_text.h"
#include "util/fs.h"
#include "util/json_out.h"
#include "util/utf8.h"

namespace quiren {

void to_json(Json& j, const SearchMatch& m) {
  j = Json{{"path", m.path}, {"relative_path", m.relative_path}, {"line", m.line}, {"text", m.text}, {"start", m.start},
           {"end", m.end}};
}

void to_json(Json& j, const SearchResult& r) {
  j = Json::object();
  j["matches"] = r.matches;
  j["files_searched"] = r.files_searched;
  j["skipped_large"] = r.skipped_large;
  j["skipped_invalid"] = r.skipped_invalid;
  j["skipped_unreadable"] = r.skipped_unreadable;
  j["truncated"] = r.truncated;
  j["cancelled"] = r.cancelled;
}

void append_search_match_json(std::string& out, const SearchMatch& m) {
  out += "{\"path\":";
  json_out::append_string(out, m.path);
  out += ",\"relative_path\":";
  json_out::append_string(out, m.relative_path);
  out += ",\"line\":";
  out += std::to_string(m.line);
  out += ",\"text\":";
  json_out::append_string(out, m.text);
  out += ",\"start\":";
  out += std::to_string(m.start);
  out += ",\"end\":";
  out += std::to_string(m.end);
  out.push_back('}');
}

namespace {

void append_string_list(std::string& out, const std::vector<std::string>& list) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    json_out::append_string(out, list[i]);
  }
  out.push_back(']');
}

}  // namespace

void append_search_result_fields(std::string& out, const SearchResult& r) {
  out += "\"matches\":[";
  for (std::size_t i = 0; i < r.matches.size(); ++i) {
    if (i) out.push_back(',');
    append_search_match_json(out, r.matches[i]);
  }
  out += "],\"files_searched\":";
  out += std::to_string(r.files_searched);
  out += ",\"skipped_large\":";
  append_string_list(out, r.skipped_large);
  out += ",\"skipped_invalid\":";
  append_string_list(out, r.skipped_invalid);
  out += ",\"skipped_unreadable\":";
  append_string_list(out, r.skipped_unreadable);
  out += r.truncated ? ",\"truncated\":true" : ",\"truncated\":false";
  out += r.cancelled ? ",\"cancelled\":true" : ",\"cancelled\":false";
}

namespace {

// Files read a piece of whole lines at a time into one buffer per searching thread: no
// allocation or zero-filling per file, and a large file costs no more memory than a piece
// (the buffer grows only for a line longer than that). Pieces cut at a line end can each be
// checked for UTF-8 on their own: no sequence contains the byte of a line end.
class FileBuffer {
 public:
  enum class Step { Piece, End, Error, TooLarge };

  void start(int fd) {
    fd_ = fd;
    size_ = 0;
    begin_ = 0;
    read_ = 0;
    eof_ = false;
  }

  // The next piece of about `piece` bytes ending at a line end (the file's last piece may end
  // without one). TooLarge once the file has grown past `limit` bytes.
  Step next(std::size_t piece, std::uint64_t limit, std::string_view& out) {
    if (begin_ > 0) {
      std::memmove(data_.get(), data_.get() + begin_, size_ - begin_);
      size_ -= begin_;
      begin_ = 0;
    }
    for (;;) {
      if (eof_) {
        if (size_ == 0) return Step::End;
        out = {data_.get(), size_};
        begin_ = size_;
        return Step::Piece;
      }
      if (size_ >= piece) {
        if (const void* nl = ::memrchr(data_.get(), '\n', size_)) {
          begin_ = static_cast<std::size_t>(static_cast<const char*>(nl) - data_.get()) + 1;
          out = {data_.get(), begin_};
          return Step::Piece;
        }
      }
      reserve(size_ + piece);
      const ssize_t got = ::read(fd_, data_.get() + size_, cap_ - size_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Step::Error;
      if (got == 0) {
        eof_ = true;
        continue;
      }
      size_ += static_cast<std::size_t>(got);
      read_ += static_cast<std::uint64_t>(got);
      if (read_ > limit) return Step::TooLarge;
    }
  }

  // The piece last returned was the file's last.
  bool at_end() const { return eof_ && begin_ == size_; }

 private:
  void reserve(std::size_t want) {
    if (want <= cap_) return;
    const std::size_t cap = std::max(want, cap_ * 2);
    std::unique_ptr<char[]> next(new char[cap]);  // NOLINT(cppcoreguidelines-avoid-c-arrays)
    if (size_) std::memcpy(next.get(), data_.get(), size_);
    data_ = std::move(next);
    cap_ = cap;
  }

  std::unique_ptr<char[]> data_;  // NOLINT(cppcoreguidelines-avoid-c-arrays)
  std::size_t cap_ = 0;
  std::size_t size_ = 0;   // bytes held
  std::size_t begin_ = 0;  // bytes already handed out
  std::uint64_t read_ = 0;
  int fd_ = -1;
  bool eof_ = false;
};

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Line ends in `text`, eight bytes at a time.
std::uint32_t count_line_ends(std::string_view text) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kNewlines = 0x0A0A0A0A0A0A0A0AULL;
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t v = 0;
    std::memcpy(&v, text.data() + i, 8);
    v ^= kNewlines;  // a line end is now a zero byte
    const std::uint64_t zero = ~(((v & kLow7) + kLow7) | v | kLow7);
    n += static_cast<std::uint64_t>(__builtin_popcountll(zero));
  }
  for (; i < text.size(); ++i) n += text[i] == '\n' ? 1 : 0;
  return static_cast<std::uint32_t>(n);
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Candidate {
  std::string fs_path;
  std::string shown_path;
  std::string relative;
  std::size_t root = 0;
};

std::optional<std::string> real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);  // NOLINT(cppcoreguidelines-no-malloc): realpath allocates with malloc
  return out;
}

bool inside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Lists one workspace folder the way the tree does: folders first, then files, each by the
// name's bytes; links to folders are never entered.
class Walker {
 public:
  Walker(const FormatRegistry& registry, const std::vector<std::string>& filter, std::size_t root,
         std::vector<Candidate>& out)
      : registry_(registry), filter_(filter), root_(root), out_(out) {}

  void walk(const std::string& fs_dir, const std::string& shown_dir, const std::string& relative, int depth) {
    if (depth > 64) return;
    DIR* d = ::opendir(fs_dir.c_str());
    if (!d) return;
    struct Entry {
      std::string name;
      bool is_dir;
    };
    std::vector<Entry> entries;
    while (const dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == ".." || tree_skips_name(name)) continue;
      bool is_dir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st {};
        is_dir = ::lstat(fs::join_path(fs_dir, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      entries.push_back({std::string(name), is_dir});
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.is_dir != b.is_dir) return a.is_dir;
      return a.name < b.name;
    });
    for (const Entry& e : entries) {
      std::string shown_name = lossy_utf8(e.name);
      std::string rel = relative.empty() ? shown_name : fs::join_path(relative, shown_name);
      if (e.is_dir) {
        walk(fs::join_path(fs_dir, e.name), fs::join_path(shown_dir, path_for_page(e.name)), rel, depth + 1);
        continue;
      }
      std::string fs_path = fs::join_path(fs_dir, e.name);
      const FormatDescriptor* format = registry_.detect(fs_path);
      if (!format || std::find(filter_.begin(), filter_.end(), format->id) == filter_.end()) continue;
      out_.push_back(
          Candidate{std::move(fs_path), fs::join_path(shown_dir, path_for_page(e.name)), std::move(rel), root_});
    }
  }

 private:
  const FormatRegistry& registry_;
  const std::vector<std::string>& filter_;
  std::size_t root_;
  std::vector<Candidate>& out_;
};

enum class Outcome { Searched, Large, Invalid, Unreadable };

struct FileResult {
  Outcome outcome = Outcome::Searched;
  std::vector<SearchMatch> matches;
  bool capped = false;
};

void fold_ascii(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

std::uint32_t utf16_length(std::string_view s) {
  std::uint32_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += c >= 0xF0 ? 2 : 1;            // four-byte sequences are surrogate pairs
  }
  return n;
}

// Moves `at` back (or forward) to the start of a UTF-8 sequence.
std::size_t char_start(std::string_view s, std::size_t at) {
  while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

constexpr std::size_t kLongLine = 400;
constexpr std::size_t kBefore = 120;
constexpr std::size_t kAfter = 200;

// What one searching thread reuses from file to file.
struct Scratch {
  FileBuffer buffer;
  std::string folded;
};

// Matches in `text`, whose first line is line `first_line` of the file.
void search_text(std::string_view text, std::uint32_t first_line, const std::string& needle, bool case_sensitive,
                 const Candidate& file, std::uint32_t cap, std::string& folded, FileResult& out) {
  std::string_view hay = text;
  if (!case_sensitive) {
    folded.assign(text);
    fold_ascii(folded);
    hay = folded;
  }
  std::size_t pos = 0;
  std::size_t counted = 0;  // newlines before `counted` are in `line`
  std::uint32_t line = first_line;
  while (pos + needle.size() <= hay.size()) {
    const void* hit = ::memmem(hay.data() + pos, hay.size() - pos, needle.data(), needle.size());
    if (!hit) break;
    std::size_t at = static_cast<const char*>(hit) - hay.data();
    const void* prev = at > counted ? ::memrchr(hay.data() + counted, '\n', at - counted) : nullptr;
    std::size_t line_start = prev ? static_cast<const char*>(prev) - hay.data() + 1 : 0;
    if (!prev && counted > 0) line_start = counted;
    line += static_cast<std::uint32_t>(std::count(hay.begin() + counted, hay.begin() + line_start, '\n'));
    const void* next = ::memchr(hay.data() + at, '\n', hay.size() - at);
    std::size_t line_end = next ? static_cast<const char*>(next) - hay.data() : hay.size();
    if (out.matches.size() >= cap) {
      out.capped = true;
      return;
    }
    std::size_t shown_end = line_end;
    if (shown_end > line_start && text[shown_end - 1] == '\r') --shown_end;
    std::size_t from = line_start, to = shown_end;
    if (to - from > kLongLine) {
      from = char_start(text, std::max(line_start, at > kBefore ? at - kBefore : 0));
      to = std::min(shown_end, at + needle.size() + kAfter);
      to = to < shown_end ? char_start(text, to) : to;
    }
    std::string_view shown = text.substr(from, to - from);
    std::uint32_t start = utf16_length(text.substr(from, at - from));
    std::uint32_t end = start + utf16_length(text.substr(at, std::min(needle.size(), to - at)));
    out.matches.push_back(SearchMatch{file.shown_path, file.relative, line, std::string(shown), start, end});
    counted = line_start;
    pos = line_end + 1;
  }
}

}  // namespace

SearchResult search_workspace(const FormatRegistry& registry, const SearchRequest& request,
                              const std::function<std::vector<std::string>(const std::string&)>& filter_for,
                              const std::function<void(const std::vector<SearchMatch>&)>& on_file,
                              const std::function<bool()>& cancelled) {
  SearchResult result;
  if (request.query.empty() || request.limit == 0) return result;

  std::vector<Candidate> files;
  std::vector<std::optional<std::string>> real_roots;
  for (std::size_t r = 0; r < request.roots.size(); ++r) {
    const std::string& root = request.roots[r];
    real_roots.push_back(real_path(path_from_page(root)));
    std::vector<std::string> filter = filter_for(root);
    Walker(registry, filter, r, files).walk(path_from_page(root), root, "", 0);
    if (cancelled()) {
      result.cancelled = true;
      return result;
    }
  }

  std::string needle = request.query;
  if (!request.case_sensitive) fold_ascii(needle);

  std::vector<std::optional<FileResult>> done(files.size());
  std::mutex mutex;  // guards `done`, the prefix figures and on_file
  std::size_t prefix = 0;
  std::uint64_t prefix_matches = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> was_cancelled{false};
  std::atomic<std::size_t> next{0};

  auto search_open = [&](int fd, const Candidate& file, Scratch& scratch) {
    FileResult out;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      out.outcome = Outcome::Unreadable;
      return out;
    }
    if (static_cast<std::uint64_t>(st.st_size) > request.size_limit) {
      out.outcome = Outcome::Large;
      return out;
    }
    // A query across lines needs the whole text at once.
    const std::size_t piece_bytes =
        needle.find('\n') == std::string::npos ? kPieceBytes : static_cast<std::size_t>(request.size_limit) + 1;
    scratch.buffer.start(fd);
    std::uint32_t line = 1;
    for (;;) {
      std::string_view piece;
      const FileBuffer::Step step = scratch.buffer.next(piece_bytes, request.size_limit, piece);
      if (step == FileBuffer::Step::End) return out;
      if (step != FileBuffer::Step::Piece || !utf8::is_valid(piece)) {
        FileResult refused;
        refused.outcome = step == FileBuffer::Step::Error      ? Outcome::Unreadable
                          : step == FileBuffer::Step::TooLarge ? Outcome::Large
                                                               : Outcome::Invalid;
        return refused;
      }
      // Past the cap the rest is still read: a file is only searched when all of it is UTF-8.
      if (!out.capped)
        search_text(piece, line, needle, request.case_sensitive, file, request.limit, scratch.folded, out);
      if (!scratch.buffer.at_end()) line += count_line_ends(piece);
    }
  };

  auto search_one = [&](const Candidate& file, Scratch& scratch) {
    FileResult out;
    // Opened without following a link; a link is read only when it leads to a file inside its
    // own workspace folder.
    FdCloser fd(::open(file.fs_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0 && errno == ELOOP) {
      auto target = real_path(file.fs_path);
      const auto& root = real_roots[file.root];
      if (target && root && inside(*target, *root)) {
        FdCloser linked(::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        return search_open(linked.get(), file, scratch);
      }
    }
    return search_open(fd.get(), file, scratch);
  };

  auto work = [&] {
    Scratch scratch;
    for (;;) {
      if (stop.load()) return;
      if (cancelled()) {
        was_cancelled = true;
        stop = true;
        return;
      }
      std::size_t i = next++;
      if (i >= files.size()) return;
      FileResult out = search_one(files[i], scratch);
      std::lock_guard lock(mutex);
      if (!out.matches.empty() && !stop.load()) on_file(out.matches);
      done[i] = std::move(out);
      // The first files in tree order that hold enough matches decide the result; the rest
      // need not be read.
      while (prefix < done.size() && done[prefix]) prefix_matches += done[prefix++]->matches.size();
      if (prefix_matches >= request.limit) stop = true;
    }
  };
  std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  threads = std::min(threads, std::max<std::size_t>(1, files.size() / 16));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();

  if (was_cancelled) {
    result.cancelled = true;
    return result;
  }
  std::size_t found = 0;
  for (const auto& f : done)
    if (f) found += f->matches.size();
  result.matches.reserve(std::min<std::size_t>(found, request.limit));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!done[i]) {
      result.truncated = true;  // left unread once the limit was reached
      break;
    }
    FileResult& f = *done[i];
    switch (f.outcome) {
      case Outcome::Large:
        result.skipped_large.push_back(files[i].relative);
        continue;
      case Outcome::Invalid:
        result.skipped_invalid.push_back(files[i].relative);
        continue;
      case Outcome::Unreadable:
        result.skipped_unreadable.push_back(files[i].relative);
        continue;
      case Outcome::Searched:
        break;
    }
    ++result.files_searched;
    if (f.capped) result.truncated = true;
    for (auto& m : f.matches) {
      if (result.matches.size() >= request.limit) {
        result.truncated = true;
        break;
      }
      result.matches.push_back(std::move(m));
    }
  }
  return result;
}

}  // namespace quiren
