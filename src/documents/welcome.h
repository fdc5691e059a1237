#pragma once
#include <string_view>

#include "formats/registry.h"
#include "util/json_out.h"

namespace quiren {

// The built-in welcome document, with "\r\n" line ends throughout.
std::string_view welcome_text();

// Makes sure "<Documents>/Zurazuv/Welcome to Quiren.md" exists (writing the built-in text only
// when the file is missing, so the user's edits survive) and opens it. Returns
// [path, ParsedContent]; throws CommandError with the failing step's message.
Json open_welcome(const FormatRegistry& registry);

}  // namespace quiren
