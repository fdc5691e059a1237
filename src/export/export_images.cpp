/*
 * Resolves an image source from a document to a local file and returns its bytes, or a data: URL
 * made from them. A source passes through path, extension, file and content checks in turn, and
 * failing one yields an empty result rather than an exception.
 */
#include "export/export_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "util/base64.h"
#include "util/image_sniff.h"
#include "util/mime.h"
#include "util/percent.h"

namespace quiren {

namespace {

// The local path a source names, or null for a URL of another scheme.
std::optional<std::string> local_path(std::string_view src, std::string_view document_path) {
  // Cut before decoding, so an encoded "#" survives: "a%23b.png" names the file "a#b.png".
  auto cut = src.find_first_of("?#");
  if (cut != std::string_view::npos) src = src.substr(0, cut);
  if (src.empty()) return std::nullopt;
  if (src.starts_with("file://")) {
    src.remove_prefix(7);
    // Nine characters, not ten: the slash stays and begins the absolute path.
    if (src.starts_with("localhost/")) src.remove_prefix(9);
    if (!src.starts_with("/")) return std::nullopt;  // a file on another host
  } else {
    // A colon before the first slash marks a scheme, as in "data:"; "img/a:b.png" is still a path.
    auto colon = src.find(':');
    auto slash = src.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return std::nullopt;
  }
  auto decoded = percent_decode(src);
  if (!decoded) return std::nullopt;
  std::filesystem::path p(*decoded);
  if (p.is_absolute()) return p.lexically_normal().string();
  // Relative to the document's folder: "../img/x.png" in "/d/notes/a.md" gives "/d/img/x.png".
  return (std::filesystem::path(std::string(document_path)).parent_path() / p).lexically_normal().string();
}

std::optional<std::string> read_image_file(const std::string& path) {
  // Non-blocking, so a named pipe cannot hold the export; checked through the descriptor, so
  // what is checked is what is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  // The size is checked before the buffer is allocated, and directories and devices are refused.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxExportImageBytes) {
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that shrank or failed midway is dropped, not returned in part.
    if (got == bytes.size()) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

}  // namespace

std::optional<LocalImage> read_local_image(std::string_view src, std::string_view document_path) {
  auto path = local_path(src, document_path);
  if (!path) return std::nullopt;
  auto dot = path->rfind('.');
  auto slash = path->rfind('/');
  // The dot must belong to the file name: "pics.d/photo" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  const mime::Entry* entry = mime::find(std::string_view(*path).substr(dot + 1));
  if (!entry || !entry->image) return std::nullopt;
  auto bytes = read_image_file(*path);
  // The extension alone is not enough; the content must match the type it names.
  if (!bytes || !image_bytes_match(entry->type, *bytes)) return std::nullopt;
  return LocalImage{*path, std::string(entry->type), std::move(*bytes)};
}

std::optional<std::string> embed_image(std::string_view src, std::string_view document_path) {
  auto image = read_local_image(src, document_path);
  if (!image) return std::nullopt;
  std::string url = "data:";
  url += image->type;
  url += ";base64,";
  url += base64_encode(image->bytes);
  return url;
}

}  // namespace quiren
