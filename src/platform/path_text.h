#pragma once
#include <string>
#include <string_view>

namespace quiren {

// File names are bytes; the page gets UTF-8. Each maximal invalid part becomes U+FFFD, so
// every name still shows, recognisably, instead of failing the whole listing.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quiren
