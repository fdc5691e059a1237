#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/image_sniff.h"
#include "util/percent.h"

namespace quiren {

// Local files the page asks the host for by path: images inside a rendered document, and files
// dropped onto the window. Only the decisions live here, so both hosts make the same ones.

// The route the page turns a local image source into: "/_doc-image?path=<encoded absolute path>".
inline constexpr std::string_view kDocImageRoute = "/_doc-image";

// The largest image we hand to the page; anything bigger is refused rather than read whole.
inline constexpr std::uint64_t kMaxDocImageBytes = 50ull * 1024 * 1024;

// The decoded value of `name` in a query string ("a=1&path=%2Fx.png"); null when absent or
// broken.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// The MIME type an image at `path` is served with, or null when the path is not one we serve:
// relative, empty, holding NUL, or without an image extension (case-insensitive).
std::optional<std::string_view> doc_image_mime(std::string_view path);

// What the file system says about the path once opened.
struct DocImageFacts {
  bool regular_file = false;
  std::uint64_t size = 0;
};

// Whether an opened file may be sent: a regular file (no folder, device or pipe) within the cap.
bool doc_image_allowed(const DocImageFacts& facts);

struct DocImage {
  std::string mime;
  std::string bytes;
};

// Reads an image the page asked for; null for anything that is not a servable image (by name,
// file type, size and first bytes). The file
// is opened first and checked through its descriptor, so what is checked is what is read, and
// a named pipe cannot block the open.
std::optional<DocImage> read_doc_image(const std::string& path);

// The same for a path as the page names it: a name that is not UTF-8 reaches the page in the
// escaped form of path_for_page, so it is turned back into its bytes before anything is opened.
std::optional<DocImage> read_doc_image_for_page(std::string_view page_path);

// The local paths in a dropped "text/uri-list": file: URIs with an empty or "localhost" host,
// decoded; comments, other schemes, remote hosts and broken entries are skipped.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

}  // namespace quiren
