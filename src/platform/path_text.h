#pragma once
#include <string>
#include <string_view>

namespace quiren {

// File names are bytes; the page gets UTF-8. Each maximal invalid part becomes U+FFFD, so
// every name still shows, recognisably, instead of failing the whole listing.
std::string lossy_utf8(std::string_view bytes);

// A path as the page receives it, when it is to come back as the same path: UTF-8 text as it
// is, but each byte of an invalid part (and each byte of a U+FFFD the name really holds) becomes
// U+FFFD followed by two invisible tag characters spelling the byte in hex (U+E0030..U+E0039,
// U+E0041..U+E0046). So the page shows U+FFFD where the name is not text, just as it shows the
// name, and a path it hands back is turned into the very same bytes by path_from_page.
// Valid names without U+FFFD come out unchanged.
std::string path_for_page(std::string_view bytes);
// The bytes of a path the page sent: undoes path_for_page; any other text is its own UTF-8.
std::string path_from_page(std::string_view text);

}  // namespace quiren
