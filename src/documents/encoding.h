#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quiren {

// What the charset detector thinks a text that is not UTF-8 is written in.
struct DetectedEncoding {
  std::string name;    // an ICU converter name, e.g. "ISO-8859-1", "windows-1252", "Shift_JIS"
  int confidence = 0;  // 0–100, the detector's own figure
};

// The likeliest legacy encoding of `bytes`. UTF-8 is never offered (a caller asks only about
// text that failed as UTF-8); nothing when the detector has no candidate at all.
std::optional<DetectedEncoding> detect_encoding(std::string_view bytes);

// Converts `bytes` from `encoding` to UTF-8 in memory. Bytes the encoding cannot map become
// U+FFFD. Throws CommandError "unknown encoding: {name}" for a name ICU does not know.
std::string convert_to_utf8(std::string_view bytes, const std::string& encoding);

}  // namespace quiren
