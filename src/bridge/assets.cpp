/*
 * Resolves a request path to an entry in the caller's asset table and maps a path's extension to a
 * MIME type. Lookup tries looser spellings of the path in turn and ends at the root page. No state
 * is kept between calls.
 */
#include "bridge/assets.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quiren {

namespace {

const Asset* exact(std::span<const Asset> table, std::string_view path) {
  for (const Asset& a : table)
    if (a.path == path) return &a;
  return nullptr;
}

}  // namespace

// For "/docs" the order is "/docs", "/docs.html", "/docs/index.html", then "/index.html", so an
// unknown path yields the root page and null means the table lacks even that. The result points
// into the table's storage and must not outlive it.
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
  std::string path(request_path);
  if (const Asset* a = exact(table, path)) return a;
  if (const Asset* a = exact(table, path + ".html")) return a;
  if (const Asset* a = exact(table, path + "/index.html")) return a;
  return exact(table, "/index.html");
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"avif", "image/avif"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"txt", "text/plain"},
      {"xml", "application/xml"},
  }};
  // Searching only the last segment keeps a dotted folder from counting: "/v1.2/readme" has no
  // extension and falls to the octet-stream default.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  for (const auto& [e, mime] : kTypes)
    if (e == ext) return mime;
  return "application/octet-stream";
}

bool is_text_mime(std::string_view mime) {
  // Comparison is exact outside the "text/" prefix, so "application/json; charset=utf-8" gives
  // false.
  return mime.starts_with("text/") || mime == "application/json" || mime == "image/svg+xml" ||
         mime == "application/xml";
}

}  // namespace quiren
