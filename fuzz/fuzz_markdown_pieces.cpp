// A body read in pieces, when it is read that way at all, gives the same HTML and contents as
// the body read whole: any difference is a document that looks different for being long.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/markdown_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte sets the piece size, small enough that short inputs are cut at every chance.
  std::size_t piece_bytes = 1 + data[0] % 64;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  auto pieces = quiren::markdown::render_in_pieces(body, piece_bytes);
  if (!pieces) return 0;
  quiren::markdown::Rendered whole = quiren::markdown::render_whole(body);
  if (pieces->html != whole.html) std::abort();
  if (pieces->toc.size() != whole.toc.size()) std::abort();
  for (std::size_t i = 0; i < whole.toc.size(); ++i) {
    const auto& a = pieces->toc[i];
    const auto& b = whole.toc[i];
    if (a.level != b.level || a.text != b.text || a.id != b.id) std::abort();
  }
  return 0;
}
