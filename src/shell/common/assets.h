#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quiren {

// One file of the page, stored Brotli-compressed inside the executable.
struct Asset {
  std::string_view path;  // "/index.html", "/assets/index-abc123.js"
  std::string_view mime;  // "text/javascript"
  std::size_t original_size;
  const unsigned char* data;  // compressed bytes
  std::size_t size;
};

// The page's files, looked up the way a request path is served: the path as given, then with
// ".html" appended, then with "/index.html" appended, and last "/index.html" itself, so a
// path without a file of its own still shows the page. Null only when the table has no page.
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path);

// The MIME type the page's files are served with, from the file name's extension
// (case-insensitive); "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view path);

// Whether a MIME type is text that we send with "; charset=utf-8".
bool is_text_mime(std::string_view mime);

}  // namespace quiren
