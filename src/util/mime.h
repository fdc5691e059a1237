#pragma once
#include <array>
#include <optional>
#include <string_view>

// The one table of MIME types we serve: the page's own files, and the images a rendered
// document shows from the disk.
namespace quiren::mime {

struct Entry {
  std::string_view extension;  // lower case, without the dot
  std::string_view type;
  bool image;  // may be served as an image inside a document
};

inline constexpr std::array<Entry, 24> kTable{{
    {"html", "text/html", false},       {"htm", "text/html", false},         {"js", "text/javascript", false},
    {"mjs", "text/javascript", false},  {"css", "text/css", false},          {"json", "application/json", false},
    {"map", "application/json", false}, {"wasm", "application/wasm", false}, {"txt", "text/plain", false},
    {"xml", "application/xml", false},  {"woff", "font/woff", false},        {"woff2", "font/woff2", false},
    {"ttf", "font/ttf", false},         {"otf", "font/otf", false},          {"svg", "image/svg+xml", true},
    {"png", "image/png", true},         {"jpg", "image/jpeg", true},         {"jpeg", "image/jpeg", true},
    {"gif", "image/gif", true},         {"webp", "image/webp", true},        {"ico", "image/x-icon", true},
    {"avif", "image/avif", true},       {"bmp", "image/bmp", true},          {"apng", "image/apng", true},
}};

inline constexpr std::string_view kOctetStream = "application/octet-stream";

// The entry for an extension in any letter case, or null.
inline const Entry* find(std::string_view extension) {
  for (const Entry& e : kTable) {
    if (e.extension.size() != extension.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < extension.size() && same; ++i) {
      char c = extension[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == e.extension[i];
    }
    if (same) return &e;
  }
  return nullptr;
}

// The type of an image extension (any letter case), or nothing when it is no image we show.
inline std::optional<std::string_view> image_type(std::string_view extension) {
  const Entry* e = find(extension);
  if (!e || !e->image) return std::nullopt;
  return e->type;
}

// Whether a type is text that goes out with "; charset=utf-8".
inline bool is_text(std::string_view type) {
  return type.starts_with("text/") || type == "application/json" || type == "image/svg+xml" ||
         type == "application/xml";
}

}  // namespace quiren::mime
