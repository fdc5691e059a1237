#pragma once
#include <string>

#include "formats/registry.h"

namespace quiren {

// Reads a whole file, detects its format from the path and parses it. Throws CommandError
// with "Failed to read file: {os error}", "unsupported format" or the parser's message.
ParsedContent open_document(const FormatRegistry& registry, const std::string& path);

// Detects and parses bytes already read; throws CommandError with the format's message.
ParsedContent parse_document(const FormatRegistry& registry, std::string_view bytes, const std::string& path);

}  // namespace quiren
