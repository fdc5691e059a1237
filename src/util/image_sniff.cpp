#include "util/image_sniff.h"

#include <cstddef>
#include <cstdint>

namespace quiren {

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

}  // namespace quiren
