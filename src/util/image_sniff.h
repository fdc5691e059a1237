#pragma once
#include <string_view>

namespace quiren {

// Whether the file's first bytes are what its type claims (the signature of PNG, JPEG, GIF,
// WebP, BMP, ICO or AVIF; an SVG is text that opens with markup and holds an <svg> element), so
// a ".png" name on some other file (a link to a secret text file) is never served or embedded
// as an image. Both the page's image route and the exporter ask this.
bool image_bytes_match(std::string_view mime, std::string_view bytes);

}  // namespace quiren
