#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quiren {

// "%xx" escapes decoded ('+' stays a plus, as encodeURIComponent writes a space as "%20").
// Null for a broken escape or a NUL, encoded or not, which no file name can hold.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace quiren
