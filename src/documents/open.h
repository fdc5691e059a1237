#pragma once
#include <string>
#include <string_view>

#include "formats/registry.h"

namespace quiren {

// Reads a whole file for showing or exporting it; throws CommandError
// "Failed to read file: {os error}".
std::string read_document(const std::string& path);

// Detects the format of a file from its path, reads it (piece by piece when the format can
// take it so) and parses it. Throws CommandError with "Failed to read file: {os error}",
// "unsupported format" or the parser's message.
ParsedContent open_document(const FormatRegistry& registry, const std::string& path);

// Reads a file written in a legacy encoding, converts it to UTF-8 in memory (the file is never
// written) and parses it as open_document does. A plain text remembers the encoding it was
// read as. Throws CommandError with "Failed to read file: {os error}", "unsupported format",
// "unknown encoding: {name}" or the parser's message.
ParsedContent open_document_as(const FormatRegistry& registry, const std::string& path, const std::string& encoding);

// Detects and parses bytes already read; throws CommandError with the format's message.
ParsedContent parse_document(const FormatRegistry& registry, std::string_view bytes, const std::string& path);

}  // namespace quiren
