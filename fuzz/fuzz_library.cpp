// Any metadata.json text: an empty library or a whole one, never a crash; what loads saves
// and loads again to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/meta_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = quiren::QuirenMetaStore::parse(text);
  if (!entries) return 0;
  quiren::Json doc = quiren::Json::object();
  for (const auto& [path, meta] : *entries) doc[path] = quiren::to_json(meta);
  auto again = quiren::QuirenMetaStore::parse(quiren::json_out::stored(doc));
  if (!again || *again != *entries) std::abort();
  for (const auto& [path, meta] : *entries) (void)quiren::make_library_entry(path, meta);
  return 0;
}
