#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quiren {

// The largest image an export embeds: the same cap as the page's image route, so an exported
// page shows what the reader showed.
inline constexpr std::uint64_t kMaxExportImageBytes = 50ull * 1024 * 1024;

// A local image file a document names, read and checked.
struct LocalImage {
  std::string path;  // absolute and normalised
  std::string type;  // its media type, from the extension and confirmed by the bytes
  std::string bytes;
};

// The image file `src` names (the rules below), or null.
std::optional<LocalImage> read_local_image(std::string_view src, std::string_view document_path);

// The image a document's `src` names, as a data: URL; null when it names no local image file
// that can be read (a remote URL, a missing file, a folder or pipe, the wrong bytes, too big).
// Relative sources resolve against the document's folder; "%xx" escapes are decoded, and a
// query or fragment is ignored.
std::optional<std::string> embed_image(std::string_view src, std::string_view document_path);

}  // namespace quiren
