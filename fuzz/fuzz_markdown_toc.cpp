// The contents read off the extended tree, when it answers at all, equal the plain CommonMark
// reading of the same body: any difference is a heading the reader would see named wrongly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/markdown_cmark.h"
#include "formats/markdown_toc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  bool rewritten = false;
  quiren::markdown::Document doc = quiren::markdown::parse(body, quiren::markdown::Dialect::Gfm, &rewritten);
  auto fast = quiren::markdown::toc_from_extended_tree(doc.get(), body, rewritten);
  if (!fast) return 0;
  auto plain = quiren::markdown::build_toc(body);
  if (fast->size() != plain.size()) std::abort();
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const auto& a = (*fast)[i];
    const auto& b = plain[i];
    if (a.level != b.level || a.text != b.text || a.id != b.id) std::abort();
  }
  return 0;
}
