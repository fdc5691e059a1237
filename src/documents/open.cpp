#include "documents/open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bridge/command_error.h"
#include "formats/csv_stream.h"
#include "util/fs.h"

namespace quiren {

namespace {

[[noreturn]] void throw_read_error(int code) {
  throw CommandError(std::string("Failed to read file: ") + fs::os_error_message(code));
}

// A CSV table shows at most its first records, yet the whole file must still be checked as
// UTF-8. Reading it in pieces keeps only the part the table needs in memory, however large
// the file is.
ParsedContent open_csv_streaming(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_read_error(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw_read_error(errno);
  if (S_ISDIR(st.st_mode)) throw_read_error(EISDIR);

  CsvStreamParser parser(path);
  std::string buffer(std::size_t{1} << 20, '\0');
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_read_error(errno);
    }
    if (n == 0) break;
    if (!parser.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  try {
    return parser.finish();
  } catch (const FormatError& e) {
    throw CommandError(e.what());
  }
}

}  // namespace

ParsedContent parse_document(const FormatRegistry& registry, std::string_view bytes, const std::string& path) {
  const FormatParser* parser = registry.detect(path);
  if (!parser) throw CommandError(FormatError::unsupported().what());
  try {
    return parser->parse(bytes, path);
  } catch (const FormatError& e) {
    throw CommandError(e.what());
  }
}

ParsedContent open_document(const FormatRegistry& registry, const std::string& path) {
  const FormatParser* parser = registry.detect(path);
  if (parser && parser->id() == "csv") return open_csv_streaming(path);
  std::string bytes;
  try {
    bytes = fs::read_file(path);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to read file: ") + e.what());
  }
  return parse_document(registry, bytes, path);
}

}  // namespace quiren
