#pragma once
#include <functional>
#include <span>
#include <string_view>

#include "formats/format_error.h"
#include "formats/parsed_content.h"

namespace quiren {

// Parses a whole document: its bytes and the path as the caller holds it. Throws FormatError.
// Parsers keep no state and never touch the file system.
using ParseFn = ParsedContent (*)(std::string_view bytes, std::string_view path);

// Hands out the next piece of a document being read; an empty view is the end.
using ChunkSource = std::function<std::string_view()>;

// Parses a document that arrives in pieces, for a format that needs only part of a large file
// in memory. Gives what ParseFn gives for the whole text; throws FormatError.
using StreamFn = ParsedContent (*)(const ChunkSource& next, std::string_view path);

// One document format: what the page is told about it, the extensions it is detected by and
// its parser. `stream` is set only for formats that can read a file piece by piece.
struct FormatDescriptor {
  std::string_view id;
  std::string_view name;
  std::span<const std::string_view> extensions;  // lower case, without the dot
  std::string_view icon;
  ParseFn parse;
  StreamFn stream = nullptr;
};

// Strict UTF-8 check shared by the parsers; throws the Encoding error with `prefix` before
// the standard description of the first invalid spot.
void require_utf8(std::string_view bytes, std::string_view prefix = "");

}  // namespace quiren
