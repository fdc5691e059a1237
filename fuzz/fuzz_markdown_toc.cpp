// The contents read off the extended tree, when it answers at all, equal the plain CommonMark
// reading of the same body, and that reading (which skips the paragraphs' text) equals the
// contents of the full plain tree: any difference is a heading the reader would see named wrongly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "formats/markdown_cmark.h"
#include "formats/markdown_toc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  bool rewritten = false;
  quiren::markdown::Document doc = quiren::markdown::parse(body, quiren::markdown::Dialect::Gfm, &rewritten);
  auto plain = quiren::markdown::build_toc(body);
  quiren::markdown::Document full = quiren::markdown::parse(body, quiren::markdown::Dialect::Core);
  std::vector<quiren::TocEntry> every;
  quiren::markdown::append_toc(full.get(), every);
  if (quiren::Json(every).dump() != quiren::Json(plain).dump()) std::abort();
  auto fast = quiren::markdown::toc_from_extended_tree(doc.get(), body, rewritten);
  if (!fast) return 0;
  if (fast->size() != plain.size()) std::abort();
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const auto& a = (*fast)[i];
    const auto& b = plain[i];
    if (a.level != b.level || a.text != b.text || a.id != b.id) std::abort();
  }
  return 0;
}
