#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quiren::markdown {

// The most columns a GFM table may have. The table extension's work on a row grows with the
// square of its cells (one 20 000-cell row takes seconds), so a line with more cells than this
// never reaches it as a row: its pipes are escaped and it reads as text.
inline constexpr std::size_t kMaxTableColumns = 1000;

// `text` with every too-wide line's unescaped pipes escaped ("\|"), or nothing when no line
// needs it (the usual case: then the text goes to the parser as it is). Lines inside fenced code
// blocks are left alone; an indented code line that wide shows its backslashes.
std::optional<std::string> cap_table_columns(std::string_view text);

}  // namespace quiren::markdown
