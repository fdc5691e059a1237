#pragma once
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quiren::fs {

// A failed file-system operation, described as the operating system words it:
// "No such file or directory (os error 2)".
class IoError : public std::runtime_error {
 public:
  IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// "{strerror} (os error {code})".
std::string os_error_message(int code);

// `dir` + '/' + `name`, without doubling a trailing slash; the bytes of both kept as they are.
inline std::string join_path(const std::string& dir, std::string_view name) {
  std::string p = dir;
  if (p.empty() || p.back() != '/') p.push_back('/');
  p.append(name);
  return p;
}
[[noreturn]] void throw_errno(int code);

// The error for a path that opens as something other than a regular file or folder (a named
// pipe, a device, a socket): "Not a regular file (a pipe, device or socket)". Its code is EINVAL.
[[noreturn]] void throw_not_regular();

// What a reader may take beyond the size a file had when it was opened: a file that is being
// appended to still reads whole, a device that never ends is cut off.
inline constexpr std::size_t kGrowthProbe = std::size_t{64} * 1024;

// A regular file opened for reading, and its size at that moment. The open never blocks (a named
// pipe named like a document would otherwise hold the thread until someone writes to it), links
// are followed, and anything but a regular file is refused: a folder with EISDIR, everything
// else with throw_not_regular(). Throws IoError.
class RegularFile {
 public:
  explicit RegularFile(const std::filesystem::path& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  std::uint64_t size_at_open() const { return size_; }
  // Reads up to `max` bytes into `into` (EINTR retried); 0 at the end of the file or once the
  // size at open plus kGrowthProbe has been read.
  std::size_t read(char* into, std::size_t max);
  // Reads up to `max` bytes at `offset` without moving the position read() goes on from, so
  // that several threads may read parts of the file at once; 0 at the end of the file or past
  // the same limit as read().
  std::size_t read_at(std::uint64_t offset, char* into, std::size_t max) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t taken_ = 0;
};

// Reads a whole regular file (see RegularFile for what it refuses and how much it reads).
std::string read_file(const std::filesystem::path& path);

// Writes `data` to a temporary file in the same folder, flushes it to disk, then renames it
// over `path`. Readers see either the old or the new content, never a partial file.
void write_file_atomic(const std::filesystem::path& path, std::string_view data);

// Whether a file name is one of write_file_atomic's temporaries: ".quiren-XXXXXXXX.tmp".
bool is_own_temp_name(std::string_view name);

// Removes our own temporaries in `dir` (regular files only, links left alone) last modified more
// than `max_age_seconds` ago: what a save cut short by a crash or kill -9 left behind. A
// temporary younger than that may belong to a save running right now in another process.
// Best effort: what cannot be listed or removed stays. Returns how many were removed.
std::size_t remove_stale_temp_files(const std::filesystem::path& dir, long max_age_seconds = 60);

// Plain in-place write (create or truncate), for files that are ours to create once.
void write_file(const std::filesystem::path& path, std::string_view data);

}  // namespace quiren::fs
