#include "documents/workspace_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <queue>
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

// A result with fewer matching lines is written on the calling thread alone.
constexpr std::size_t kParallelHits = 4096;

}  // namespace

// Writing a large result on several threads. The text is sized exactly first, so each thread
// writes its share of the files straight into its place in the reply; the reply's pages are
// faulted in by all the threads at once rather than one at a time by whoever writes first.
namespace search_json {

std::size_t number_size(std::uint32_t n) {
  std::size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

char* write_number(char* p, std::uint32_t n) {
  return std::to_chars(p, p + 10, n).ptr;
}

char* write_literal(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

constexpr std::string_view kPath = "{\"path\":";
constexpr std::string_view kRelative = ",\"relative_path\":";
constexpr std::string_view kLine = ",\"line\":";
constexpr std::string_view kText = ",\"text\":";
constexpr std::string_view kStart = ",\"start\":";
constexpr std::string_view kEnd = ",\"end\":";

// A share of the files: its size once counted, and whether all its text is UTF-8 (otherwise
// the whole result is written the ordinary way, which replaces what is not).
struct Share {
  std::size_t first = 0;  // files [first, last)
  std::size_t last = 0;
  std::size_t hits = 0;
  std::size_t size = 0;  // with a comma before every entry
  bool valid = true;
  std::size_t at = 0;  // where it goes in the reply
  bool comma = false;  // whether its first entry follows an earlier one
};

void size_share(const SearchFound& found, Share& share) {
  for (std::size_t i = share.first; i < share.last; ++i) {
    const FileMatches& f = found.files[i];
    if (!utf8::is_valid(f.path) || !utf8::is_valid(f.relative_path)) share.valid = false;
    const std::size_t head = kPath.size() + json_out::escaped_size(f.path) + kRelative.size() +
                             json_out::escaped_size(f.relative_path) + kLine.size() + kText.size() + kStart.size() +
                             kEnd.size() + 2;  // ",{" ... "}"
    for (const FileMatches::Hit& h : f.hits) {
      const std::string_view text = f.text(h);
      if (!utf8::is_valid(text)) share.valid = false;
      share.size +=
          head + number_size(h.line) + json_out::escaped_size(text) + number_size(h.start) + number_size(h.end);
    }
    share.hits += f.hits.size();
  }
}

void write_share(const SearchFound& found, const Share& share, char* p) {
  bool comma = share.comma;
  for (std::size_t i = share.first; i < share.last; ++i) {
    const FileMatches& f = found.files[i];
    for (const FileMatches::Hit& h : f.hits) {
      if (comma) *p++ = ',';
      comma = true;
      p = write_literal(p, kPath);
      p = json_out::write_escaped(p, f.path);
      p = write_literal(p, kRelative);
      p = json_out::write_escaped(p, f.relative_path);
      p = write_literal(p, kLine);
      p = write_number(p, h.line);
      p = write_literal(p, kText);
      p = json_out::write_escaped(p, f.text(h));
      p = write_literal(p, kStart);
      p = write_number(p, h.start);
      p = write_literal(p, kEnd);
      p = write_number(p, h.end);
      *p++ = '}';
    }
  }
}

// Runs `fn(i)` for each i below `n`, on n threads (this one among them).
template <typename Fn>
void on_threads(std::size_t n, const Fn& fn) {
  std::vector<std::thread> others;
  others.reserve(n);
  for (std::size_t i = 1; i < n; ++i) others.emplace_back([&fn, i] { fn(i); });
  fn(0);
  for (auto& t : others) t.join();
}

// Writes the entries of "matches" on several threads; false (and nothing written) when some
// text is not UTF-8.
bool write_matches(std::string& out, const SearchFound& found, std::size_t threads, std::size_t room_after) {
  std::size_t total_hits = 0;
  for (const FileMatches& f : found.files) total_hits += f.hits.size();
  std::vector<Share> shares(threads);
  std::size_t file = 0;
  std::size_t taken = 0;
  for (std::size_t t = 0; t < threads; ++t) {
    shares[t].first = file;
    const std::size_t goal = total_hits * (t + 1) / threads;
    while (file < found.files.size() && (taken < goal || t + 1 == threads)) taken += found.files[file++].hits.size();
    shares[t].last = file;
  }
  on_threads(threads, [&](std::size_t t) { size_share(found, shares[t]); });
  std::size_t size = 0;
  bool any = false;
  for (Share& s : shares) {
    if (!s.valid) return false;
    s.at = out.size() + size;
    s.comma = any;
    size += s.size - (s.hits && !any ? 1 : 0);  // the very first entry has no comma
    any = any || s.hits;
  }
  const std::size_t begin = out.size();
  out.reserve(begin + size + room_after);
#ifdef MADV_POPULATE_WRITE
  // The reply's pages, faulted in by all the threads, each its share; not yet written, so
  // nothing is read or written through them but by the kernel.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  char* const start = out.data() + begin;
  const std::size_t skip = (page - reinterpret_cast<std::uintptr_t>(start) % page) % page;
  if (size > skip + page) {
    char* const from = start + skip;
    const std::size_t pages = (size - skip) / page;
    on_threads(threads, [&](std::size_t t) {
      char* const a = from + pages * t / threads * page;
      char* const b = from + pages * (t + 1) / threads * page;
      if (b > a) ::madvise(a, static_cast<std::size_t>(b - a), MADV_POPULATE_WRITE);
    });
  }
#endif
  out.resize(begin + size);
  on_threads(threads, [&](std::size_t t) {
    const Share& s = shares[t];
    if (s.hits) write_share(found, s, out.data() + s.at);
  });
  return true;
}

}  // namespace search_json

void append_search_result_fields(std::string& out, const SearchResult& r) {
  out += "\"matches\":[";
  for (std::size_t i = 0; i < r.matches.size(); ++i) {
    if (i) out.push_back(',');
    append_search_match_json(out, r.matches[i]);
  }
  append_result_tail(out, r);
}

void append_search_found_fields(std::string& out, const SearchFound& found, std::size_t room_after) {
  out += "\"matches\":[";
  std::size_t hits = 0;
  for (const FileMatches& f : found.files) hits += f.hits.size();
  std::size_t tail = 256 + room_after;
  for (const auto* list : {&found.skipped_large, &found.skipped_invalid, &found.skipped_unreadable})
    for (const std::string& path : *list) tail += path.size() + 16;
  const std::size_t threads = hits >= kParallelHits ? search_threads() : 1;
  if (threads > 1 && search_json::write_matches(out, found, threads, tail)) {
    append_result_tail(out, found);
    return;
  }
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

// Line ends in `text`: sixteen bytes at a time where the baseline instruction set has vector
// registers (every x86-64 does), eight at a time in a general register elsewhere. Every line of
// a large file is counted, matching or not, so this runs over every byte read.
std::uint32_t count_line_ends(std::string_view text) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kNewlines = 0x0A0A0A0A0A0A0A0AULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::uint64_t n = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  while (i + 16 <= text.size()) {
    // Each byte of `counts` counts the line ends in its column, for at most 255 blocks so that
    // none overflows; then the columns are summed.
    __m128i counts = _mm_setzero_si128();
    for (int block = 0; block < 255 && i + 16 <= text.size(); ++block, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, newline));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    n += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) + static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
  }
#endif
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

// A folder the walk found. Its descriptor stays open for the search, so each of its files (and
// subfolders) is opened by name relative to it rather than by a full path the kernel walks
// again; past a budget of descriptors a folder's files are opened by full path instead.
struct Folder {
  std::string fs_path;
  std::string shown_path;  // as the tree shows it (names made valid UTF-8)
  std::string relative;    // from the workspace folder, "/"-separated; empty for the folder itself
  std::size_t root = 0;
  int fd = -1;
};

enum class Outcome { Searched, Large, Invalid, Unreadable };

// A file a folder's listing found, then what its search found: written by the one thread that
// searched it, read by others once `searched` is set.
struct Candidate {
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

// One folder of the tree: found by its parent's listing (or a workspace folder itself), listed
// by whichever thread takes it.
struct FolderTask {
  Folder folder;
  std::string name;  // the name's bytes in its parent
  int depth = 0;
  std::vector<std::uint32_t> place;  // its index among its parent's subfolders, and theirs, from the root
  int parent_fd = -1;                // the parent's kept descriptor; without one it is opened by full path
  // Under the listing's mutex: `listed` once the members below are written. `skipped` when the
  // search stopped before the folder was read: what it holds is unknown.
  bool listed = false;
  bool skipped = false;
  std::vector<FolderTask*> subfolders;  // in tree order
  std::unique_ptr<Candidate[]> files;   // NOLINT(cppcoreguidelines-avoid-c-arrays): in tree order
  std::size_t file_count = 0;
};

// Elements kept in blocks of a fixed size that never move, so a reference stays good while more
// are added, at one allocation per block.
template <typename T>
class BlockList {
 public:
  // A default element added at the end.
  T& add() {
    if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<T[]>(kBlock));  // NOLINT
    const std::size_t i = size_++;
    return blocks_[i / kBlock][i % kBlock];
  }
  T& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kBlock = 64;
  std::vector<std::unique_ptr<T[]>> blocks_;  // NOLINT(cppcoreguidelines-avoid-c-arrays)
  std::size_t size_ = 0;
};

// Some consecutive files of one folder, searched by one thread.
struct Batch {
  FolderTask* task = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Whether `a`'s files come after `b`'s in tree order. A folder's files follow everything in
// its subfolders.
struct LaterInTree {
  bool operator()(const Batch& a, const Batch& b) const {
    const std::vector<std::uint32_t>& x = a.task->place;
    const std::vector<std::uint32_t>& y = b.task->place;
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i)
      if (x[i] != y[i]) return x[i] > y[i];
    if (x.size() == y.size()) return a.begin > b.begin;
    return x.size() < y.size();  // `a` holds `b`'s folder
  }
};

// Whether folder `a` comes after folder `b` in tree order (a folder before what it holds).
struct LaterFolder {
  bool operator()(const FolderTask* a, const FolderTask* b) const {
    return std::lexicographical_compare(b->place.begin(), b->place.end(), a->place.begin(), a->place.end());
  }
};

// Whether the files of `batch` come before everything in the folder `task` in tree order: its
// folder comes first and does not hold `task` (a folder's own files follow its subfolders).
bool before_folder(const Batch& batch, const FolderTask& task) {
  const std::vector<std::uint32_t>& x = batch.task->place;
  const std::vector<std::uint32_t>& y = task.place;
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i];
  return false;
}

// The search's shared state. Every thread takes its work from the same place: folders to list
// first (the files after them wait for them), else the listed files that come first in tree
// order, a batch at a time, so that a limit is met by the first files as early as it can be.
// No thread waits on another to hand files over, so one that is slow, or kept off its CPU,
// holds up only its own folder or batch. Every change to the work and the tree happens under
// `mutex`; tasks never move once added.
class Listing {
 public:
  Listing() {
    struct rlimit lim {};
    // A quarter of what the process may open, for all the searches running at once: the hosts
    // keep their own files and sockets, and an earlier search may still be winding down.
    const rlim_t allowed = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 ? lim.rlim_cur : 1024;
    budget_ = static_cast<std::size_t>(std::clamp<rlim_t>(allowed / 4, 16, 4096));
    // The descriptor table grows by doubling as folders are kept open, and once threads share
    // it each growth waits for every CPU to pass a quiet state: grown to its size at once, while
    // this thread may still be the only one.
    const int high = ::fcntl(0, F_DUPFD_CLOEXEC, static_cast<int>(std::min<rlim_t>(budget_ + 64, allowed - 1)));
    if (high >= 0) ::close(high);
  }
  ~Listing() {
    for (std::size_t i = 0; i < tasks.size(); ++i)
      if (tasks[i].folder.fd >= 0) ::close(tasks[i].folder.fd);
    kept_.fetch_sub(kept_here_.load());
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // Whether a folder's descriptor may stay open for the search (otherwise its files are opened
  // by full path).
  bool may_keep() {
    if (kept_.fetch_add(1) < budget_) {
      kept_here_.fetch_add(1);
      return true;
    }
    kept_.fetch_sub(1);
    return false;
  }

  std::mutex mutex;
  std::condition_variable changed;  // more work, or the last of it done
  BlockList<FolderTask> tasks;
  std::vector<FolderTask*> roots;  // the workspace folders, in order
  // Both with the first in tree order on top. With threads listing side by side, a stack put
  // the folders the tree's first files wait for under those found later.
  std::priority_queue<FolderTask*, std::vector<FolderTask*>, LaterFolder> to_list;
  std::priority_queue<Batch, std::vector<Batch>, LaterInTree> to_search;
  std::size_t busy = 0;  // items taken and not yet finished

 private:
  static inline std::atomic<std::size_t> kept_{0};  // by every search in the process
  std::size_t budget_ = 0;
  std::atomic<std::size_t> kept_here_{0};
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

constexpr std::size_t kBatchFiles = 8;

// Lists a folder the way the tree does: folders first, then files, each by the name's bytes;
// hidden and build folders left out, only the files whose format the tree shows, links to
// folders never entered. Its subfolders and its files (a batch at a time) join the listing's
// work.
void list_folder(const FormatRegistry& registry, const std::vector<std::string>& filter, Listing& listing,
                 FolderTask& task, bool stopping) {
  struct Entry {
    std::string name;
    bool is_dir;
  };
  std::vector<Entry> entries;
  int fd = task.folder.fd;
  task.folder.fd = -1;
  if (stopping) {
    if (fd >= 0) ::close(fd);
    std::lock_guard lock(listing.mutex);
    task.listed = true;
    task.skipped = true;
    return;
  }
  if (fd < 0) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    fd = task.parent_fd >= 0 ? ::openat(task.parent_fd, task.name.c_str(), kFlags)
                             : ::open(task.folder.fs_path.c_str(), kFlags);
  }
  const bool keep = fd >= 0 && listing.may_keep();
  // The listing gets its own descriptor: closedir() closes it, the one kept stays open.
  const int listed = fd >= 0 ? ::dup(fd) : -1;
  DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!d && listed >= 0) ::close(listed);
  while (d) {
    const dirent* e = ::readdir(d);
    if (!e) break;
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || tree_skips_name(name)) continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_dir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_dir) {
      if (task.depth >= 64) continue;
    } else {
      const FormatDescriptor* format = registry.detect(name);
      if (!format || std::find(filter.begin(), filter.end(), format->id) == filter.end()) continue;
    }
    entries.push_back({std::string(name), is_dir});
  }
  if (d) ::closedir(d);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.name < b.name;
  });
  const std::size_t dirs = static_cast<std::size_t>(
      std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.is_dir; }) - entries.begin());
  task.file_count = entries.size() - dirs;
  if (task.file_count) {
    task.files = std::make_unique<Candidate[]>(task.file_count);  // NOLINT(cppcoreguidelines-avoid-c-arrays)
    for (std::size_t i = 0; i < task.file_count; ++i) task.files[i].name = std::move(entries[dirs + i].name);
  }
  if (keep) task.folder.fd = fd;
  {
    std::lock_guard lock(listing.mutex);
    for (std::size_t i = 0; i < dirs; ++i) {
      FolderTask& sub = listing.tasks.add();
      const std::string& name = entries[i].name;
      std::string shown_name = lossy_utf8(name);
      sub.folder.fs_path = fs::join_path(task.folder.fs_path, name);
      sub.folder.shown_path = fs::join_path(task.folder.shown_path, path_for_page(name));
      sub.folder.relative = task.folder.relative.empty() ? shown_name : fs::join_path(task.folder.relative, shown_name);
      sub.folder.root = task.folder.root;
      sub.name = name;
      sub.depth = task.depth + 1;
      sub.place = task.place;
      sub.place.push_back(static_cast<std::uint32_t>(i));
      sub.parent_fd = keep ? fd : -1;
      task.subfolders.push_back(&sub);
    }
    for (std::size_t begin = 0; begin < task.file_count; begin += kBatchFiles)
      listing.to_search.push(Batch{&task, begin, std::min(begin + kBatchFiles, task.file_count)});
    for (FolderTask* sub : task.subfolders) listing.to_list.push(sub);
    task.listed = true;
  }
  listing.changed.notify_all();
  if (fd >= 0 && !keep) ::close(fd);
}

// The files of the tree in tree order (each folder's subfolders, then its files), from the
// start until the first folder not yet listed or file not yet searched. Moves only forward, so
// following the searching threads costs little in all.
class TreeCursor {
 public:
  explicit TreeCursor(const std::vector<FolderTask*>& roots) : roots_(roots) {}

  // Under the listing's mutex: counts the matches of the files newly passed into `matches`.
  void advance(std::uint64_t& matches) {
    for (;;) {
      if (stack_.empty()) {
        if (next_root_ >= roots_.size()) return;
        stack_.push_back(Frame{roots_[next_root_++]});
      }
      Frame& top = stack_.back();
      FolderTask* task = top.task;
      if (!task->listed || task->skipped) return;
      if (top.sub < task->subfolders.size()) {
        FolderTask* sub = task->subfolders[top.sub++];
        stack_.push_back(Frame{sub});
        continue;
      }
      for (; top.file < task->file_count; ++top.file) {
        const Candidate& c = task->files[top.file];
        if (!c.searched.load(std::memory_order_acquire)) return;
        matches += c.hit_count;
      }
      stack_.pop_back();
    }
  }

 private:
  struct Frame {
    FolderTask* task;
    std::size_t sub = 0;
    std::size_t file = 0;
  };
  const std::vector<FolderTask*>& roots_;
  std::size_t next_root_ = 0;
  std::vector<Frame> stack_;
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

// The first place of `needle` in `hay`, or null. Sixteen places at a time, those where both the
// needle's first and last bytes are, are checked whole (a pair of bytes that far apart is far
// rarer than either byte alone); should the checks cost more than a few times the text passed
// (a text of few letters repeated), the rest goes to memmem, whose time stays linear whatever
// the text.
const char* find_literal(const char* hay, std::size_t size, std::string_view needle) {
  const std::size_t m = needle.size();
  if (m == 0 || m > size) return m == 0 ? hay : nullptr;
  if (m == 1) return static_cast<const char*>(std::memchr(hay, needle[0], size));
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i last = _mm_set1_epi8(needle.back());
  std::size_t checked = 0;  // bytes compared at places that were not the needle
  for (; i + m - 1 + 16 <= size; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask) {
      const auto at = static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(hay + i + at + 1, needle.data() + 1, m - 2) == 0) return hay + i + at;
      mask &= mask - 1;
      checked += m;
    }
    if (checked > 4 * i + 4096) break;
  }
#endif
  return static_cast<const char*>(::memmem(hay + i, size - i, needle.data(), m));
}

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
    const char* hit = find_literal(hay.data() + pos, hay.size() - pos, needle);
    if (!hit) break;
    const auto at = static_cast<std::size_t>(hit - hay.data());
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
  for (std::size_t t = 0; t < threads; ++t) {
    // Room reserved is not yet memory used: a pool that would otherwise grow by doubling,
    // copying and freeing, each time under the heap's lock, does so seldom if at all.
    auto& p = pools.emplace_back(std::make_unique<SearchPool>());
    p->texts.reserve(std::size_t{4} << 20);
    p->hits.reserve(std::size_t{1} << 16);
  }

  // Every workspace folder's formats, before any thread starts.
  std::vector<std::vector<std::string>> filters;
  for (const std::string& root : request.roots) filters.push_back(filter_for(root));
  for (std::size_t r = 0; r < request.roots.size(); ++r) {
    // `root` as the page names it: its bytes on disk may differ (see path_from_page).
    const std::string on_disk = path_from_page(request.roots[r]);
    FolderTask& task = listing.tasks.add();
    task.place = {static_cast<std::uint32_t>(r)};
    task.folder = Folder{on_disk, request.roots[r], "", r, ::open(on_disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    listing.roots.push_back(&task);
  }
  for (FolderTask* root : listing.roots) listing.to_list.push(root);

  // Under listing.mutex: how far the tree is searched from its start, and the matches there.
  TreeCursor searched_from_start(listing.roots);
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
    listing.changed.notify_all();
  };

  // Lists folders and searches files until none is left or the search stops.
  auto work = [&](std::size_t me) {
    SearchPool& pool = *pools[me];
    Scratch scratch;
    for (;;) {
      FolderTask* task = nullptr;
      Batch batch;
      {
        std::unique_lock lock(listing.mutex);
        listing.changed.wait(lock, [&] {
          return stop.load() || !listing.to_list.empty() || !listing.to_search.empty() || listing.busy == 0;
        });
        if (stop.load()) return;
        // A folder first, unless files that come before it in tree order are waiting: the
        // files after a folder wait for it to be listed, while the first files decide a limit.
        if (!listing.to_list.empty() &&
            (listing.to_search.empty() || !before_folder(listing.to_search.top(), *listing.to_list.top()))) {
          task = listing.to_list.top();
          listing.to_list.pop();
        } else if (!listing.to_search.empty()) {
          batch = listing.to_search.top();
          listing.to_search.pop();
        } else {
          return;  // nothing left, and nobody busy who could add more
        }
        ++listing.busy;
      }
      if (task) {
        list_folder(registry, filters[task->folder.root], listing, *task, stop.load() || cancelled());
      } else {
        const Folder& folder = batch.task->folder;
        for (std::size_t i = batch.begin; i < batch.end; ++i) {
          if (stop.load()) break;
          if (cancelled()) {
            was_cancelled = true;
            halt();
            break;
          }
          Candidate& file = batch.task->files[i];
          file.pool = static_cast<std::uint32_t>(me);
          search_one(folder, file, pool, scratch);
          if (file.hit_count > 0) {
            keep_paths(folder, file, pool);
            std::lock_guard lock(reporting);
            if (!stop.load()) on_file(matches_of(file, pool, file.hit_count));
          }
          file.searched.store(true, std::memory_order_release);
        }
      }
      {
        std::lock_guard lock(listing.mutex);
        --listing.busy;
        // The first files in tree order that hold enough matches decide the result; the rest
        // need not be read, nor listed.
        searched_from_start.advance(prefix_matches);
        if (prefix_matches >= request.limit) stop = true;
      }
      listing.changed.notify_all();
    }
  };

  // The other threads start at once; this one works beside them.
  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
  } catch (...) {
    // The other threads wait for more work: end them before the error goes on.
    halt();
    for (auto& t : pool) t.join();
    throw;
  }
  for (auto& t : pool) t.join();
  if (cancelled()) was_cancelled = true;
  if (was_cancelled) {
    result.cancelled = true;
    return result;
  }

  // Every thread has ended: the tree is read without the lock from here on, in tree order, up
  // to the first folder or file the search did not reach.
  std::size_t found = 0;  // matches kept so far
  auto collect = [&](auto& self, const FolderTask& task) -> bool {
    if (!task.listed || task.skipped) return false;
    for (const FolderTask* sub : task.subfolders)
      if (!self(self, *sub)) return false;
    for (std::size_t i = 0; i < task.file_count; ++i) {
      const Candidate& f = task.files[i];
      if (!f.searched.load()) return false;
      switch (f.outcome) {
        case Outcome::Large:
          result.skipped_large.push_back(relative_path(task.folder, f));
          continue;
        case Outcome::Invalid:
          result.skipped_invalid.push_back(relative_path(task.folder, f));
          continue;
        case Outcome::Unreadable:
          result.skipped_unreadable.push_back(relative_path(task.folder, f));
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
    return true;
  };
  for (const FolderTask* root : listing.roots) {
    if (!collect(collect, *root)) {
      result.truncated = true;  // left unread once the limit was reached
      break;
    }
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
