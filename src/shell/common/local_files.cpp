#include "shell/common/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/mime.h"

namespace quiren {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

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

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || pair.substr(0, eq) != name) continue;
    return percent_decode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

std::optional<std::string_view> doc_image_mime(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;  // ".png" alone is a hidden file, not an image name
  return mime::image_type(name.substr(dot + 1));
}

namespace {

// An ISO media file (AVIF) opens with an "ftyp" box listing its brands.
bool is_avif(std::string_view bytes) {
  if (bytes.size() < 16 || bytes.substr(4, 4) != "ftyp") return false;
  auto u8 = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::size_t box = (u8(0) << 24) | (u8(1) << 16) | (u8(2) << 8) | u8(3);
  if (box < 16 || box > bytes.size() || box > 4096) return false;
  // The major brand at 8, the minor version at 12, compatible brands from 16.
  for (std::size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
    std::string_view brand = bytes.substr(at, 4);
    if (brand == "avif" || brand == "avis") return true;
  }
  return false;
}

// Markup first (after a byte-order mark and white space), no NUL in the opening, and an <svg
// element in it.
bool looks_like_svg(std::string_view bytes) {
  std::string_view head = bytes.substr(0, 4096);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  if (head.find('\0') != std::string_view::npos) return false;
  std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || head[first] != '<') return false;
  for (std::size_t at = head.find("<svg"); at != std::string_view::npos; at = head.find("<svg", at + 1)) {
    if (at + 4 >= head.size()) return false;
    char next = head[at + 4];
    if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/') return true;
  }
  return false;
}

}  // namespace

bool image_bytes_match(std::string_view mime, std::string_view bytes) {
  if (mime == "image/png" || mime == "image/apng") return bytes.starts_with("\x89PNG\r\n\x1a\n");
  if (mime == "image/jpeg") return bytes.starts_with("\xFF\xD8\xFF");
  if (mime == "image/gif") return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
  if (mime == "image/webp") return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
  if (mime == "image/bmp") return bytes.starts_with("BM") && bytes.size() >= 26;
  if (mime == "image/x-icon")
    return bytes.size() >= 6 &&
           (bytes.starts_with(std::string_view("\0\0\1\0", 4)) || bytes.starts_with(std::string_view("\0\0\2\0", 4)));
  if (mime == "image/avif") return is_avif(bytes);
  if (mime == "image/svg+xml") return looks_like_svg(bytes);
  return false;
}

bool doc_image_allowed(const DocImageFacts& facts) {
  return facts.regular_file && facts.size <= kMaxDocImageBytes;
}

std::optional<DocImage> read_doc_image(const std::string& path) {
  auto mime = doc_image_mime(path);
  if (!mime) return std::nullopt;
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
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the file shrank while we read it; send what is there
    filled += static_cast<std::size_t>(n);
  }
  image.bytes.resize(filled);
  if (!image_bytes_match(image.mime, image.bytes)) return std::nullopt;
  return image;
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
    if (!host.empty() && host.size() != 9) continue;
    std::string_view encoded = rest.substr(slash);
    if (encoded.find_first_of("?#") != std::string_view::npos) continue;  // not a plain file name
    auto path = percent_decode(encoded);
    if (path && !path->empty()) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace quiren
