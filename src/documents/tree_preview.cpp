#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "documents/tree.h"
#include "util/text.h"
#include "util/utf8.h"

namespace quiren {

namespace {

constexpr std::size_t kPreviewChars = 200;
// 200 characters take at most 800 bytes.
constexpr std::size_t kHeadBytes = kPreviewChars * 4;
constexpr std::size_t kChunk = std::size_t{256} * 1024;

void append_line(std::string& out, std::string_view line, bool first) {
  if (!first) out.push_back('\n');
  while (!line.empty() && line.front() == '#') line.remove_prefix(1);
  out.append(text::trim(line));
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string preview_of_text(std::string_view text) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < kPreviewChars && pos < text.size(); ++n) utf8::next_code_point(text, pos);
  std::string_view head = text.substr(0, pos);
  std::string out;
  bool first = true;
  while (!head.empty()) {
    std::size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    append_line(out, line, first);
    first = false;
    if (nl == std::string_view::npos) break;
    head.remove_prefix(nl + 1);  // a final "\n" leaves nothing: no extra empty line
  }
  return out;
}

std::optional<std::string> file_preview(const std::string& fs_path) {
  Fd f;
  // Non-blocking so that opening a named pipe cannot hang the scan.
  f.fd = ::open(fs_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size > static_cast<off_t>(kChunk)) ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  thread_local std::string buffer(kChunk, '\0');
  utf8::StreamValidator validator;
  std::string head;
  for (;;) {
    ssize_t n = ::read(f.fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    if (head.size() < kHeadBytes) head.append(chunk.substr(0, kHeadBytes - head.size()));
    if (!validator.feed(chunk)) return std::nullopt;
  }
  if (validator.finish()) return std::nullopt;
  // The first 200 characters of valid text always lie within the first 800 bytes, so a
  // character cut at the end of the head is never one of them.
  return preview_of_text(head);
}

}  // namespace quiren
