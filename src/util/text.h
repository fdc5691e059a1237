#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Unicode helpers over ICU. All strings are UTF-8.
namespace quiren::text {

// Full case mapping (ß upper-cases to SS, İ lower-cases to i̇), locale-independent.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);

// Character classes by Unicode property.
bool is_alphabetic(char32_t c);  // Alphabetic
bool is_numeric(char32_t c);     // general category Nd, Nl or No
bool is_whitespace(char32_t c);  // White_Space
bool is_uppercase(char32_t c);   // Uppercase
bool is_lowercase(char32_t c);   // Lowercase

// Trimming of White_Space characters.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Line count: the number of "\n", plus one for a non-empty text that does not end with "\n".
std::size_t line_count(std::string_view s);

bool starts_with_ci_ascii(std::string_view s, std::string_view prefix);

}  // namespace quiren::text
