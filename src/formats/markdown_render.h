#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/parsed_content.h"

// A Markdown body made into the reader's HTML and its table of contents.
namespace quiren::markdown {

struct Rendered {
  std::string html;
  std::vector<TocEntry> toc;
};

// Pieces of about this size keep a long document's trees small: one piece's tree is a few
// megabytes where the whole document's would be many times the file.
inline constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

// The whole body parsed at once.
Rendered render_whole(std::string_view body);

// The same result, reading the body in pieces of about `piece_bytes` (see markdown_pieces.h),
// the contents on a second thread; nullopt when the body is short or cannot be read in pieces.
std::optional<Rendered> render_in_pieces(std::string_view body, std::size_t piece_bytes);

// In pieces when it can be, else whole.
Rendered render(std::string_view body);

}  // namespace quiren::markdown
