#include "export/export_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "util/base64.h"
#include "util/mime.h"

namespace quiren {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hex_value(s[i + 1]);
    int lo = hex_value(s[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The local path a source names, or null for a URL of another scheme.
std::optional<std::string> local_path(std::string_view src, std::string_view document_path) {
  auto cut = src.find_first_of("?#");
  if (cut != std::string_view::npos) src = src.substr(0, cut);
  if (src.empty()) return std::nullopt;
  if (src.starts_with("file://")) {
    src.remove_prefix(7);
    if (src.starts_with("localhost/")) src.remove_prefix(9);
    if (!src.starts_with("/")) return std::nullopt;  // a file on another host
  } else {
    auto colon = src.find(':');
    auto slash = src.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return std::nullopt;
  }
  auto decoded = percent_decoded(src);
  if (!decoded) return std::nullopt;
  std::filesystem::path p(*decoded);
  if (p.is_absolute()) return p.lexically_normal().string();
  return (std::filesystem::path(std::string(document_path)).parent_path() / p).lexically_normal().string();
}

std::optional<std::string> read_image_file(const std::string& path) {
  // Non-blocking, so a named pipe cannot hold the export; checked through the descriptor, so
  // what is checked is what is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxExportImageBytes) {
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == bytes.size()) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

}  // namespace

bool image_bytes_match(std::string_view mime, std::string_view b) {
  auto at = [&](std::size_t offset, std::string_view magic) { return b.substr(offset, magic.size()) == magic; };
  if (mime == "image/png" || mime == "image/apng") return at(0, "\x89PNG\r\n\x1a\n");
  if (mime == "image/jpeg") return at(0, "\xFF\xD8\xFF");
  if (mime == "image/gif") return at(0, "GIF87a") || at(0, "GIF89a");
  if (mime == "image/webp") return at(0, "RIFF") && at(8, "WEBP");
  if (mime == "image/bmp") return at(0, "BM");
  if (mime == "image/x-icon") return at(0, std::string_view("\0\0\1\0", 4));
  if (mime == "image/avif") return at(4, "ftyp");
  if (mime == "image/svg+xml") return b.substr(0, 4096).find("<svg") != std::string_view::npos;
  return false;
}

std::optional<std::string> embed_image(std::string_view src, std::string_view document_path) {
  auto path = local_path(src, document_path);
  if (!path) return std::nullopt;
  auto dot = path->rfind('.');
  auto slash = path->rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  const mime::Entry* entry = mime::find(std::string_view(*path).substr(dot + 1));
  if (!entry || !entry->image) return std::nullopt;
  auto bytes = read_image_file(*path);
  if (!bytes || !image_bytes_match(entry->type, *bytes)) return std::nullopt;
  std::string url = "data:";
  url += entry->type;
  url += ";base64,";
  url += base64_encode(*bytes);
  return url;
}

}  // namespace quiren
