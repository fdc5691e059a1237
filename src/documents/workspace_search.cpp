#include "documents/workspace_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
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

SearchMatch FileMatches::match(std::size_t i) const {
  const Hit& h = hits[i];
  return SearchMatch{std::string(path), std::string(relative_path), h.line, std::string(text(h)), h.start, h.end};
}

std::vector<SearchMatch> FileMatches::matches() const {
  std::vector<SearchMatch> out;
  out.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) out.push_back(match(i));
  return out;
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

void append_number(std::string& out, std::uint32_t n) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

// Everything after "matches", the same for both forms of the result.
template <typename Result>
void append_result_tail(std::string& out, const Result& r) {
  out += "],\"files_searched\":";
  append_number(out, r.files_searched);
  out += ",\"skipped_large\":";
  append_string_list(out, r.skipped_large);
  out += ",\"skipped_invalid\":";
  append_string_list(out, r.skipped_invalid);
  out += ",\"skipped_unreadable\":";
  append_string_list(out, r.skipped_unreadable);
  out += r.truncated ? ",\"truncated\":true" : ",\"truncated\":false";
  out += r.cancelled ? ",\"cancelled\":true" : ",\"cancelled\":false";
}

}  // namespace

void append_search_result_fields(std::string& out, const SearchResult& r) {
  out += "\"matches\":[";
  for (std::size_t i = 0; i < r.matches.size(); ++i) {
    if (i) out.push_back(',');
    append_search_match_json(out, r.matches[i]);
  }
  append_result_tail(out, r);
}

void append_search_found_fields(std::string& out, const SearchFound& found) {
  out += "\"matches\":[";
  bool first = true;
  std::string head;  // a file's members before "line", the same for each of its lines
  for (const FileMatches& f : found.files) {
    head.assign("{\"path\":");
    json_out::append_string(head, f.path);
    head += ",\"relative_path\":";
    json_out::append_string(head, f.relative_path);
    head += ",\"line\":";
    for (const FileMatches::Hit& h : f.hits) {
      if (!first) out.push_back(',');
      first = false;
      out += head;
      append_number(out, h.line);
      out += ",\"text\":";
      json_out::append_string(out, f.text(h));
      out += ",\"start\":";
      append_number(out, h.start);
      out += ",\"end\":";
      append_number(out, h.end);
      out.push_back('}');
    }
  }
  append_result_tail(out, found);
}

SearchResult to_search_result(SearchFound found) {
  SearchResult r;
  std::size_t n = 0;
  for (const auto& f : found.files) n += f.hits.size();
  r.matches.reserve(n);
  for (const auto& f : found.files)
    for (std::size_t i = 0; i < f.hits.size(); ++i) r.matches.push_back(f.match(i));
  r.files_searched = found.files_searched;
  r.skipped_large = std::move(found.skipped_large);
  r.skipped_invalid = std::move(found.skipped_invalid);
  r.skipped_unreadable = std::move(found.skipped_unreadable);
  r.truncated = found.truncated;
  r.cancelled = found.cancelled;
  return r;
}

namespace {

// Files read a piece of whole lines at a time into one buffer per searching thread: no
// allocation or zero-filling per file, and a large file costs no more memory than a piece
// (the buffer grows only for a line longer than that). Pieces cut at a line end can each be
// checked for UTF-8 on their own: no sequence contains the byte of a line end.
class FileBuffer {
 public:
  enum class Step { Piece, End, Error, TooLarge };

  // `expected` is the size the file had when opened: once that much is in, the file is taken
  // as read, which saves the read that would only say "end of file" (most files come in one
  // read). A file that says it is empty (some special files do) is read to its end.
  void start(int fd, std::uint64_t expected) {
    fd_ = fd;
    size_ = 0;
    begin_ = 0;
    read_ = 0;
    expected_ = expected;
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
      if (expected_ > 0 && read_ == expected_) eof_ = true;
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
  std::uint64_t expected_ = 0;
  int fd_ = -1;
  bool eof_ = false;
};

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// The most files a searching thread claims at once.
constexpr std::size_t kBatchFiles = 16;
constexpr std::size_t kMaxThreads = 8;

// As many threads as the process may run on at once (a CPU set from taskset or a container
// counts, not the machine's cores), up to kMaxThreads.
std::size_t search_threads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(n, 1)), 1, kMaxThreads);
}

// Line ends in `text`, eight bytes at a time.
std::uint32_t count_line_ends(std::string_view text) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kNewlines = 0x0A0A0A0A0A0A0A0AULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t v = 0;
    std::memcpy(&v, text.data() + i, 8);
    v ^= kNewlines;  // a line end is now a zero byte
    // 0x80 in each zero byte and nothing elsewhere; summed by one multiplication into the top
    // byte (a popcount instruction is not in the baseline instruction set).
    const std::uint64_t zero = ~(((v & kLow7) + kLow7) | v | kLow7);
    n += ((zero >> 7) * kOnes) >> 56;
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

// A folder the walk listed. Its descriptor stays open for the search, so each of its files is
// opened by name relative to it rather than by a full path the kernel walks again; past a
// budget of descriptors a folder's files are opened by full path instead.
struct Folder {
  std::string fs_path;
  std::string shown_path;  // as the tree shows it (names made valid UTF-8)
  std::string relative;    // from the workspace folder, "/"-separated; empty for the folder itself
  std::size_t root = 0;
  int fd = -1;
};

enum class Outcome { Searched, Large, Invalid, Unreadable };

// A file the walk listed, then what its search found. The walk fills in the first two members;
// the rest belong to the one thread that claimed the file until it sets `searched`.
struct Candidate {
  Candidate(std::uint32_t in, std::string named) : folder(in), name(std::move(named)) {}
  std::uint32_t folder = 0;
  std::string name;  // the name's bytes as listed

  Outcome outcome = Outcome::Searched;
  bool capped = false;        // it held more matching lines than the limit
  std::uint32_t pool = 0;     // the searching thread's pool, which holds its hits and paths
  std::size_t hit_begin = 0;  // in the pool's hits
  std::size_t hit_count = 0;
  std::size_t path_begin = 0;  // in the pool's texts: the shown path, then the relative one
  std::size_t path_size = 0;
  std::size_t relative_size = 0;
  std::atomic<bool> searched{false};
};

std::string fs_path(const Folder& f, const Candidate& c) {
  return fs::join_path(f.fs_path, c.name);
}
std::string relative_path(const Folder& f, const Candidate& c) {
  return f.relative.empty() ? lossy_utf8(c.name) : fs::join_path(f.relative, lossy_utf8(c.name));
}

// The folders and files the walk found, in tree order. The walk adds to them while searching
// threads take files from the front, so every change to the deques and every look-up by index
// happens under `mutex`; the elements themselves never move (deques), so a reference taken
// under the lock can be used after it. A folder does not change once added; a file's results
// are written by the thread that claimed it, and read by others once its `searched` is set.
class Listing {
 public:
  Listing() {
    struct rlimit lim {};
    // A quarter of what the process may open, for all the searches running at once: the hosts
    // keep their own files and sockets, and an earlier search may still be winding down.
    const rlim_t allowed = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 ? lim.rlim_cur : 1024;
    budget_ = static_cast<std::size_t>(std::clamp<rlim_t>(allowed / 4, 16, 4096));
  }
  ~Listing() {
    for (const Folder& f : folders)
      if (f.fd >= 0) ::close(f.fd);
    kept_.fetch_sub(kept_here_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // Whether a folder's descriptor may stay open for the search (otherwise its files are opened
  // by full path).
  bool may_keep() {
    if (kept_.fetch_add(1) < budget_) {
      ++kept_here_;
      return true;
    }
    kept_.fetch_sub(1);
    return false;
  }

  std::mutex mutex;
  std::condition_variable added;  // more files, or the walk's end
  std::deque<Folder> folders;
  std::deque<Candidate> files;
  bool walked = false;  // the walk has ended

 private:
  static inline std::atomic<std::size_t> kept_{0};  // by every search in the process
  std::size_t budget_ = 0;
  std::size_t kept_here_ = 0;  // only the walk's thread counts these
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
// name's bytes; links to folders are never entered. Each folder's files are handed to the
// searching threads as soon as the folder is listed.
class Walker {
 public:
  Walker(const FormatRegistry& registry, const std::vector<std::string>& filter, std::size_t root, Listing& listing,
         const std::function<bool()>& stopping)
      : registry_(registry), filter_(filter), root_(root), listing_(listing), stopping_(stopping) {}

  // Returns false when it stopped before listing everything.
  // `root` as the page names it: its bytes on disk may differ (see path_from_page).
  bool walk(const std::string& root) {
    const std::string on_disk = path_from_page(root);
    const int fd = ::open(on_disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) list(fd, on_disk, root, "", 0);
    return !cut_;
  }

 private:
  // Lists the folder open as `fd`, which it then keeps or closes.
  void list(int fd, const std::string& fs_dir, const std::string& shown_dir, const std::string& relative, int depth) {
    // A newer search, or enough matches already, make the rest of the walk pointless.
    if (cut_ || stopping_()) {
      cut_ = true;
      ::close(fd);
      return;
    }
    const bool keep = listing_.may_keep();
    std::uint32_t index = 0;
    {
      std::lock_guard lock(listing_.mutex);
      index = static_cast<std::uint32_t>(listing_.folders.size());
      listing_.folders.push_back(Folder{fs_dir, shown_dir, relative, root_, keep ? fd : -1});
    }
    // The listing gets its own descriptor: closedir() closes it, the one kept stays open.
    const int listing = ::dup(fd);
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
      if (listing >= 0) ::close(listing);
      if (!keep) ::close(fd);
      return;
    }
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
        is_dir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      // Only the files whose format the tree shows are kept.
      if (!is_dir) {
        const FormatDescriptor* format = registry_.detect(name);
        if (!format || std::find(filter_.begin(), filter_.end(), format->id) == filter_.end()) continue;
      }
      entries.push_back({std::string(name), is_dir});
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.is_dir != b.is_dir) return a.is_dir;
      return a.name < b.name;
    });
    auto first_file = entries.begin();
    for (; first_file != entries.end() && first_file->is_dir; ++first_file) {
      if (depth >= 64) continue;
      const int sub = ::openat(fd, first_file->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      std::string shown_name = lossy_utf8(first_file->name);
      list(sub, fs::join_path(fs_dir, first_file->name), fs::join_path(shown_dir, path_for_page(first_file->name)),
           relative.empty() ? shown_name : fs::join_path(relative, shown_name), depth + 1);
    }
    if (!keep) ::close(fd);
    if (cut_ || first_file == entries.end()) return;
    {
      std::lock_guard lock(listing_.mutex);
      for (auto e = first_file; e != entries.end(); ++e) listing_.files.emplace_back(index, std::move(e->name));
    }
    listing_.added.notify_all();
  }

  const FormatRegistry& registry_;
  const std::vector<std::string>& filter_;
  std::size_t root_;
  Listing& listing_;
  const std::function<bool()>& stopping_;
  bool cut_ = false;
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

// A copy of a piece with ASCII letters in lower case, in storage reused from piece to piece.
// The copy and the folding are one pass with no branch, which the compiler turns into vector
// instructions: the folding loop over a string in place stayed a byte at a time.
class FoldBuffer {
 public:
  std::string_view fold(std::string_view text) {
    if (text.size() > cap_) {
      cap_ = std::max(text.size(), cap_ * 2);
      data_.reset(new char[cap_]);  // NOLINT(cppcoreguidelines-avoid-c-arrays)
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* out = reinterpret_cast<unsigned char*>(data_.get());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = in[i];
      out[i] = static_cast<unsigned char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
    }
    return {data_.get(), text.size()};
  }

 private:
  std::unique_ptr<char[]> data_;  // NOLINT(cppcoreguidelines-avoid-c-arrays)
  std::size_t cap_ = 0;
};

// What one searching thread reuses from file to file.
struct Scratch {
  FileBuffer buffer;
  FoldBuffer folded;
};

// Adds the matching lines of `text` to `pool` (setting `capped` once the file, whose first hit
// is at `first_hit`, has `cap` lines); `line` is the number of the text's first line.
// Returns how far the line ends have been counted into `line`, so the caller counts only the
// rest.
std::size_t search_text(std::string_view text, std::uint32_t& line, const std::string& needle, bool case_sensitive,
                        std::uint32_t cap, FoldBuffer& folded, SearchPool& pool, std::size_t first_hit, bool& capped) {
  std::string_view hay = text;
  if (!case_sensitive) {
    hay = folded.fold(text);
  }
  std::size_t pos = 0;
  std::size_t counted = 0;  // line ends before `counted` are in `line`; it is a line's start
  while (pos + needle.size() <= hay.size()) {
    const void* hit = ::memmem(hay.data() + pos, hay.size() - pos, needle.data(), needle.size());
    if (!hit) break;
    std::size_t at = static_cast<const char*>(hit) - hay.data();
    const void* prev = at > counted ? ::memrchr(hay.data() + counted, '\n', at - counted) : nullptr;
    const std::size_t line_start = prev ? static_cast<const char*>(prev) - hay.data() + 1 : counted;
    line += count_line_ends(hay.substr(counted, line_start - counted));
    counted = line_start;
    if (pool.hits.size() - first_hit >= cap) {
      capped = true;
      return counted;
    }
    const void* next = ::memchr(hay.data() + at, '\n', hay.size() - at);
    std::size_t line_end = next ? static_cast<const char*>(next) - hay.data() : hay.size();
    std::size_t shown_end = line_end;
    if (shown_end > line_start && text[shown_end - 1] == '\r') --shown_end;
    std::size_t from = line_start, to = shown_end;
    if (to - from > kLongLine) {
      from = char_start(text, std::max(line_start, at > kBefore ? at - kBefore : 0));
      to = std::min(shown_end, at + needle.size() + kAfter);
      to = to < shown_end ? char_start(text, to) : to;
    }
    const std::uint32_t start = utf16_length(text.substr(from, at - from));
    const std::uint32_t end = start + utf16_length(text.substr(at, std::min(needle.size(), to - at)));
    pool.hits.push_back(FileMatches::Hit{line, start, end, pool.texts.size(), to - from});
    pool.texts.append(text.substr(from, to - from));
    pos = line_end + 1;
  }
  return counted;
}

}  // namespace

SearchFound find_in_workspace(const FormatRegistry& registry, const SearchRequest& request,
                              const std::function<std::vector<std::string>(const std::string&)>& filter_for,
                              const std::function<void(const FileMatches&)>& on_file,
                              const std::function<bool()>& cancelled) {
  SearchFound result;
  if (request.query.empty() || request.limit == 0) return result;

  std::string needle = request.query;
  if (!request.case_sensitive) fold_ascii(needle);

  Listing listing;
  std::vector<std::optional<std::string>> real_roots;
  for (const auto& root : request.roots) real_roots.push_back(real_path(path_from_page(root)));

  const std::size_t threads = search_threads();
  std::vector<std::unique_ptr<SearchPool>> pools;
  for (std::size_t t = 0; t < threads; ++t) pools.push_back(std::make_unique<SearchPool>());

  // Under listing.mutex: `next` (the first file not yet claimed) and the prefix figures (the
  // files at the front of the tree that are searched, and their matches).
  std::size_t next = 0;
  std::size_t prefix = 0;
  std::uint64_t prefix_matches = 0;
  std::mutex reporting;  // one on_file call at a time
  std::atomic<bool> stop{false};
  std::atomic<bool> was_cancelled{false};

  // Searches the file open as `fd` into `pool`, filling in `file`'s outcome and hits.
  auto search_open = [&](int fd, Candidate& file, SearchPool& pool, Scratch& scratch) {
    file.hit_begin = pool.hits.size();
    file.hit_count = 0;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      file.outcome = Outcome::Unreadable;
      return;
    }
    if (static_cast<std::uint64_t>(st.st_size) > request.size_limit) {
      file.outcome = Outcome::Large;
      return;
    }
    // A query across lines needs the whole text at once.
    const std::size_t piece_bytes =
        needle.find('\n') == std::string::npos ? kPieceBytes : static_cast<std::size_t>(request.size_limit) + 1;
    scratch.buffer.start(fd, static_cast<std::uint64_t>(st.st_size));
    const std::size_t texts_before = pool.texts.size();
    std::uint32_t line = 1;
    for (;;) {
      std::string_view piece;
      const FileBuffer::Step step = scratch.buffer.next(piece_bytes, request.size_limit, piece);
      if (step == FileBuffer::Step::End) {
        file.outcome = Outcome::Searched;
        file.hit_count = pool.hits.size() - file.hit_begin;
        return;
      }
      if (step != FileBuffer::Step::Piece || !utf8::is_valid(piece)) {
        // The lines found before the fault are dropped with the file.
        pool.hits.resize(file.hit_begin);
        pool.texts.resize(texts_before);
        file.capped = false;
        file.outcome = step == FileBuffer::Step::Error      ? Outcome::Unreadable
                       : step == FileBuffer::Step::TooLarge ? Outcome::Large
                                                            : Outcome::Invalid;
        return;
      }
      // Past the cap the rest is still read: a file is only searched when all of it is UTF-8.
      std::size_t counted = 0;
      if (!file.capped)
        counted = search_text(piece, line, needle, request.case_sensitive, request.limit, scratch.folded, pool,
                              file.hit_begin, file.capped);
      if (!scratch.buffer.at_end()) line += count_line_ends(piece.substr(counted));
    }
  };

  constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  auto search_one = [&](const Folder& folder, Candidate& file, SearchPool& pool, Scratch& scratch) {
    // Opened without following a link; a link is read only when it leads to a file inside its
    // own workspace folder.
    FdCloser fd(folder.fd >= 0 ? ::openat(folder.fd, file.name.c_str(), kOpenFlags)
                               : ::open(fs_path(folder, file).c_str(), kOpenFlags));
    if (fd.get() < 0 && errno == ELOOP) {
      auto target = real_path(fs_path(folder, file));
      const auto& root = real_roots[folder.root];
      if (target && root && inside(*target, *root)) {
        FdCloser linked(::open(target->c_str(), kOpenFlags));
        search_open(linked.get(), file, pool, scratch);
        return;
      }
    }
    search_open(fd.get(), file, pool, scratch);
  };

  // A matching file's two paths go into its pool beside its lines.
  auto keep_paths = [](const Folder& folder, Candidate& file, SearchPool& pool) {
    std::string& texts = pool.texts;
    file.path_begin = texts.size();
    texts += folder.shown_path;
    if (texts.size() == file.path_begin || texts.back() != '/') texts.push_back('/');
    texts += path_for_page(file.name);
    file.path_size = texts.size() - file.path_begin;
    const std::size_t relative_begin = texts.size();
    if (!folder.relative.empty()) {
      texts += folder.relative;
      texts.push_back('/');
    }
    texts += lossy_utf8(file.name);
    file.relative_size = texts.size() - relative_begin;
  };
  auto matches_of = [](const Candidate& file, const SearchPool& pool, std::size_t count) {
    FileMatches m;
    const std::string_view texts = pool.texts;
    m.path = texts.substr(file.path_begin, file.path_size);
    m.relative_path = texts.substr(file.path_begin + file.path_size, file.relative_size);
    m.hits = std::span<const FileMatches::Hit>(pool.hits).subspan(file.hit_begin, count);
    m.texts = texts;
    return m;
  };

  auto halt = [&] {
    std::lock_guard lock(listing.mutex);
    stop = true;
    listing.added.notify_all();
  };

  // Takes files in tree order as the walk lists them, a few at a time so that the threads and
  // the walk seldom meet at the lock, until none is left or the search stops.
  auto work = [&](std::size_t me) {
    SearchPool& pool = *pools[me];
    Scratch scratch;
    struct Claimed {
      Candidate* file;
      const Folder* folder;
    };
    std::vector<Claimed> batch;
    batch.reserve(kBatchFiles);
    for (;;) {
      batch.clear();
      {
        std::unique_lock lock(listing.mutex);
        // The first files in tree order that hold enough matches decide the result; the rest
        // need not be read, nor listed.
        while (prefix < listing.files.size() && listing.files[prefix].searched.load(std::memory_order_acquire))
          prefix_matches += listing.files[prefix++].hit_count;
        if (prefix_matches >= request.limit) {
          stop = true;
          listing.added.notify_all();
        }
        listing.added.wait(lock, [&] { return next < listing.files.size() || listing.walked || stop.load(); });
        if (stop.load() || next >= listing.files.size()) return;
        // A share of what is listed, so that the files just listed spread over the threads.
        const std::size_t take = std::clamp<std::size_t>((listing.files.size() - next) / threads, 1, kBatchFiles);
        for (std::size_t k = 0; k < take; ++k) {
          Candidate& file = listing.files[next++];
          batch.push_back({&file, &listing.folders[file.folder]});
        }
      }
      for (const Claimed& c : batch) {
        if (stop.load()) break;
        if (cancelled()) {
          was_cancelled = true;
          halt();
          return;
        }
        c.file->pool = static_cast<std::uint32_t>(me);
        search_one(*c.folder, *c.file, pool, scratch);
        if (c.file->hit_count > 0) {
          keep_paths(*c.folder, *c.file, pool);
          std::lock_guard lock(reporting);
          if (!stop.load()) on_file(matches_of(*c.file, pool, c.file->hit_count));
        }
        c.file->searched.store(true, std::memory_order_release);
      }
    }
  };

  // The other threads search while this one walks, then it searches too.
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
  bool walked_all = true;
  auto stopping = [&] { return stop.load() || cancelled(); };
  try {
    for (std::size_t r = 0; r < request.roots.size() && walked_all; ++r) {
      const std::string& root = request.roots[r];
      std::vector<std::string> filter = filter_for(root);
      walked_all = Walker(registry, filter, r, listing, stopping).walk(root);
    }
  } catch (...) {
    // The other threads wait for more files: end them before the error goes on.
    {
      std::lock_guard lock(listing.mutex);
      listing.walked = true;
      stop = true;
      listing.added.notify_all();
    }
    for (auto& t : pool) t.join();
    throw;
  }
  if (cancelled()) was_cancelled = true;
  {
    std::lock_guard lock(listing.mutex);
    listing.walked = true;
    if (was_cancelled) stop = true;
    listing.added.notify_all();
  }
  work(0);
  for (auto& t : pool) t.join();

  // Every thread has ended: the listing is read without the lock from here on.
  const std::deque<Candidate>& files = listing.files;
  auto relative_of = [&](std::size_t i) { return relative_path(listing.folders[files[i].folder], files[i]); };
  if (!walked_all && !was_cancelled) result.truncated = true;  // the walk stopped at the limit
  if (was_cancelled) {
    result.cancelled = true;
    return result;
  }
  std::size_t found = 0;  // matches kept so far
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Candidate& f = files[i];
    if (!f.searched.load()) {
      result.truncated = true;  // left unread once the limit was reached
      break;
    }
    switch (f.outcome) {
      case Outcome::Large:
        result.skipped_large.push_back(relative_of(i));
        continue;
      case Outcome::Invalid:
        result.skipped_invalid.push_back(relative_of(i));
        continue;
      case Outcome::Unreadable:
        result.skipped_unreadable.push_back(relative_of(i));
        continue;
      case Outcome::Searched:
        break;
    }
    ++result.files_searched;
    if (f.capped) result.truncated = true;
    if (f.hit_count == 0) continue;
    const std::size_t room = request.limit - found;
    std::size_t count = f.hit_count;
    if (count > room) {
      result.truncated = true;
      count = room;
      if (room == 0) continue;
    }
    found += count;
    result.files.push_back(matches_of(f, *pools[f.pool], count));
  }
  result.pools = std::move(pools);
  return result;
}

SearchResult search_workspace(const FormatRegistry& registry, const SearchRequest& request,
                              const std::function<std::vector<std::string>(const std::string&)>& filter_for,
                              const std::function<void(const std::vector<SearchMatch>&)>& on_file,
                              const std::function<bool()>& cancelled) {
  return to_search_result(find_in_workspace(
      registry, request, filter_for, [&](const FileMatches& f) { on_file(f.matches()); }, cancelled));
}

}  // namespace quiren
