#pragma once
#include <string>
#include <string_view>

namespace quiren {

// The page title: the first non-empty "title:" line of the front matter, else the file's stem,
// else "Untitled". Not yet escaped.
std::string export_title(std::string_view text, std::string_view path);

// "&", "<", ">" and the double quote escaped, in that order.
std::string escape_title(std::string_view title);

}  // namespace quiren
