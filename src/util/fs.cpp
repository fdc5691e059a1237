#include "util/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

namespace quiren::fs {

std::string os_error_message(int code) {
  char buf[256];
  // GNU strerror_r returns the message pointer (which may not be buf).
  const char* msg = strerror_r(code, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(code) + ")";
}

void throw_errno(int code) {
  throw IoError(code, os_error_message(code));
}

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

void write_all(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void throw_not_regular() {
  throw IoError(EINVAL, "Not a regular file (a pipe, device or socket)");
}

RegularFile::RegularFile(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw_errno(errno);
  struct stat st {};
  int err = ::fstat(fd_, &st) != 0 ? errno : 0;
  if (err == 0 && S_ISREG(st.st_mode)) {
    size_ = static_cast<std::uint64_t>(st.st_size);
    return;
  }
  ::close(fd_);
  fd_ = -1;
  if (err != 0) throw_errno(err);
  if (S_ISDIR(st.st_mode)) throw_errno(EISDIR);
  throw_not_regular();
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t RegularFile::read(char* into, std::size_t max) {
  const std::uint64_t limit = size_ + kGrowthProbe;
  if (taken_ >= limit) return 0;
  if (max > limit - taken_) max = static_cast<std::size_t>(limit - taken_);
  for (;;) {
    ssize_t n = ::read(fd_, into, max);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(errno);
    taken_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
}

std::size_t RegularFile::read_at(std::uint64_t offset, char* into, std::size_t max) const {
  const std::uint64_t limit = size_ + kGrowthProbe;
  if (offset >= limit) return 0;
  if (max > limit - offset) max = static_cast<std::size_t>(limit - offset);
  for (;;) {
    ssize_t n = ::pread(fd_, into, max, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno(errno);
    return static_cast<std::size_t>(n);
  }
}

std::string read_file(const std::filesystem::path& path) {
  RegularFile file(path);
  std::string out;
  // Exactly the size at open: a buffer sized for growth that never comes would keep its spare
  // capacity for as long as the text lives, and zero-filling it costs a pass over the memory.
  out.resize(static_cast<std::size_t>(file.size_at_open()));
  std::size_t filled = 0;
  while (filled < out.size()) {
    std::size_t n = file.read(out.data() + filled, out.size() - filled);
    if (n == 0) break;  // shrank since it was opened
    filled += n;
  }
  out.resize(filled);
  if (filled < file.size_at_open()) return out;
  // Growth since the open (a log being appended to) is probed through a small buffer on the
  // stack; RegularFile stops it after kGrowthProbe bytes.
  char probe[4096];
  for (;;) {
    std::size_t n = file.read(probe, sizeof probe);
    if (n == 0) break;
    out.append(probe, n);
  }
  return out;
}

bool is_own_temp_name(std::string_view name) {
  constexpr std::string_view kPrefix = ".quiren-", kSuffix = ".tmp";
  if (name.size() != kPrefix.size() + 8 + kSuffix.size()) return false;
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  for (char c : name.substr(kPrefix.size(), 8))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::size_t remove_stale_temp_files(const std::filesystem::path& dir, long max_age_seconds) {
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return 0;
  const int dir_fd = ::dirfd(listing);
  const std::time_t now = std::time(nullptr);
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (!is_own_temp_name(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime <= max_age_seconds) continue;
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

void write_file(const std::filesystem::path& path, std::string_view data) {
  Fd f;
  f.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (f.fd < 0) throw_errno(errno);
  write_all(f.fd, data);
  if (::close(f.fd) != 0) {
    f.fd = -1;
    throw_errno(errno);
  }
  f.fd = -1;
}

void write_file_atomic(const std::filesystem::path& path, std::string_view data) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::filesystem::path tmp;
  Fd f;
  for (int attempt = 0; attempt < 16 && f.fd < 0; ++attempt) {
    // A short name of its own: a temporary named after a long file name could exceed the
    // file-name limit where the file itself fits.
    char name[32];
    std::snprintf(name, sizeof name, ".quiren-%08llx.tmp", static_cast<unsigned long long>(rng() & 0xffffffffULL));
    tmp = dir / name;
    f.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (f.fd < 0 && errno != EEXIST) throw_errno(errno);
  }
  if (f.fd < 0) throw_errno(EEXIST);
  try {
    // Keep the permissions of the file we replace.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(f.fd, st.st_mode & 07777);
    write_all(f.fd, data);
    if (::fsync(f.fd) != 0) throw_errno(errno);
    int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) throw_errno(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) throw_errno(errno);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  // Make the rename itself durable.
  Fd d;
  d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd >= 0) ::fsync(d.fd);
}

}  // namespace quiren::fs
