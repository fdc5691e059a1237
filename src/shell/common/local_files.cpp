/*
 * Decides which local files the page may get, and reads them. An image request goes from the
 * page's spelling of the path to its real bytes, then through the name check, the open, the checks
 * on the open descriptor, the read and a last comparison of content with type. Dropped files take
 * a separate way, from URI text to decoded paths, without touching the disk. A failed check yields
 * null or skips the entry.
 */
#include "shell/common/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_text.h"
#include "util/image_sniff.h"
#include "util/mime.h"
#include "util/percent.h"

namespace quiren {

namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is lowered, so `prefix` must be passed in lower case.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}

// Closes the descriptor on every way out of read_doc_image.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    std::size_t eq = pair.find('=');
    // The first pair with the name and a "=" decides; a later duplicate is not tried, even if this
    // value does not decode.
    if (eq == std::string_view::npos || pair.substr(0, eq) != name) continue;
    return percent_decode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

std::optional<std::string_view> doc_image_mime(std::string_view path) {
  // A NUL would end the path early in open(), so the name checked here would differ from the file
  // opened.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;  // ".png" alone is a hidden file, not an image name
  return mime::image_type(name.substr(dot + 1));
}

bool doc_image_allowed(const DocImageFacts& facts) {
  return facts.regular_file && facts.size <= kMaxDocImageBytes;
}

std::optional<DocImage> read_doc_image(const std::string& path) {
  auto mime = doc_image_mime(path);
  if (!mime) return std::nullopt;
  // O_NONBLOCK keeps a pipe without a writer from holding up the open, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return std::nullopt;
  DocImageFacts facts{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
  if (!doc_image_allowed(facts)) return std::nullopt;

  DocImage image{std::string(*mime), {}};
  image.bytes.resize(facts.size);
  std::size_t filled = 0;
  while (filled < image.bytes.size()) {
    ssize_t n = ::read(file.fd, image.bytes.data() + filled, image.bytes.size() - filled);
    // A signal arrived before any data did, so the read is repeated at the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the file shrank while we read it; send what is there
    filled += static_cast<std::size_t>(n);
  }
  image.bytes.resize(filled);
  // The type so far comes from the extension alone, so the content has to agree with it before
  // anything is returned.
  if (!image_bytes_match(image.mime, image.bytes)) return std::nullopt;
  return image;
}

std::optional<DocImage> read_doc_image_for_page(std::string_view page_path) {
  return read_doc_image(path_from_page(page_path));
}

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view{} : uri_list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!starts_with_ci(line, "file://")) continue;
    std::string_view rest = line.substr(7);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) continue;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !starts_with_ci(host, "localhost")) continue;
    // The prefix test alone would also accept "localhost.example"; the length of 9 leaves only
    // "localhost" itself.
    if (!host.empty() && host.size() != 9) continue;
    std::string_view encoded = rest.substr(slash);
    if (encoded.find_first_of("?#") != std::string_view::npos) continue;  // not a plain file name
    auto path = percent_decode(encoded);
    if (path && !path->empty()) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace quiren
