#pragma once
#include <string_view>

#include "formats/format.h"

// The parse function of each format. Each takes the whole document and the path as the caller
// holds it, and throws FormatError.
namespace quiren {

ParsedContent parse_plaintext(std::string_view bytes, std::string_view path);
ParsedContent parse_markdown(std::string_view bytes, std::string_view path);
ParsedContent parse_csv(std::string_view bytes, std::string_view path);
ParsedContent parse_csv_stream(const ChunkSource& next, std::string_view path);
ParsedContent parse_json(std::string_view bytes, std::string_view path);
ParsedContent parse_yaml(std::string_view bytes, std::string_view path);
ParsedContent parse_fountain(std::string_view bytes, std::string_view path);
ParsedContent parse_ini(std::string_view bytes, std::string_view path);
ParsedContent parse_code(std::string_view bytes, std::string_view path);

// The highlighter language for a lower-cased source-code extension ("text" when unknown).
std::string_view code_language(std::string_view ext);

}  // namespace quiren
