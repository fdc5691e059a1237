#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quiren {

// The standalone HTML page of a document's text: a screenplay (.fountain) in its typeset page
// layout, any other document rendered as Markdown.
// Throws CommandError "UTF-8 decode failed: ..." for text that is not UTF-8.
std::string export_page_from_bytes(std::string_view bytes, std::string_view path,
                                   const std::optional<std::string>& theme_json);

// Reads the file first; throws CommandError "Failed to read file: ..." when it cannot.
std::string export_page_from_file(const std::string& path, const std::optional<std::string>& theme_json);

}  // namespace quiren
