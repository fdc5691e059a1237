#pragma once
#include <chrono>
#include <cstddef>
#include <string_view>

#include "formats/format.h"

// The parse function of each format. Each takes the whole document and the path as the caller
// holds it, and throws FormatError.
namespace quiren {

ParsedContent parse_plaintext(std::string_view bytes, std::string_view path);
ParsedContent parse_markdown(std::string_view bytes, std::string_view path);
// parse_markdown with a budget of processor time for the rendering: past it the document comes back in the
// Plaintext form with a "note" member saying why (markdown::kTooSlowNote). parse_markdown uses
// markdown::render_budget(size).
ParsedContent parse_markdown_within(std::string_view bytes, std::chrono::milliseconds budget);
ParsedContent parse_csv(std::string_view bytes, std::string_view path);
ParsedContent parse_csv_stream(const ChunkSource& next, std::string_view path);
ParsedContent parse_json(std::string_view bytes, std::string_view path);
ParsedContent parse_yaml(std::string_view bytes, std::string_view path);
ParsedContent parse_fountain(std::string_view bytes, std::string_view path);
ParsedContent parse_ini(std::string_view bytes, std::string_view path);
ParsedContent parse_code(std::string_view bytes, std::string_view path);

// A plain text or a source file read in pieces. Up to kTextReplyCap bytes they give what the
// whole-file parsers give. A larger file comes back with its first lines only (cut at a line
// end within the cap, or at a character boundary when the first line alone is longer), the
// line count of the whole file, "truncated": true and "total_bytes": its size; the views read
// the rest through the windowed text commands.
inline constexpr std::size_t kTextReplyCap = std::size_t{2} << 20;
ParsedContent parse_plaintext_stream(const ChunkSource& next, std::string_view path);
ParsedContent parse_code_stream(const ChunkSource& next, std::string_view path);

namespace markdown {
std::chrono::milliseconds render_budget(std::size_t bytes);
inline constexpr const char* kTooSlowNote =
    "Shown as plain text: this Markdown takes too long to lay out (one very long paragraph of "
    "links and emphasis).";
}  // namespace markdown

// The highlighter language for a lower-cased source-code extension ("text" when unknown).
std::string_view code_language(std::string_view ext);

}  // namespace quiren
