#include "util/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

std::string read_file(const std::filesystem::path& path) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) throw_errno(errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw_errno(errno);
  if (S_ISDIR(st.st_mode)) throw_errno(EISDIR);
  std::string out;
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  // Read until EOF rather than trusting the size: files can grow while we read.
  std::size_t chunk = 1 << 20;
  for (;;) {
    std::size_t old = out.size();
    std::size_t want = out.capacity() > old ? out.capacity() - old : chunk;
    if (want < 4096) want = chunk;
    out.resize(old + want);
    ssize_t n = ::read(f.fd, out.data() + old, want);
    if (n < 0) {
      if (errno == EINTR) {
        out.resize(old);
        continue;
      }
      throw_errno(errno);
    }
    out.resize(old + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return out;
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
