#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/quiren_meta.h"
#include "util/json_out.h"

namespace quiren {

// One row of the library view (recent or pinned). The record's tags stay behind.
struct LibraryEntry {
  std::string path;
  std::string name;
  std::optional<std::string> format_id;
  std::optional<std::string> last_opened;
  std::uint32_t open_count = 0;
  bool pinned = false;
};

LibraryEntry make_library_entry(const std::string& path, const QuirenMeta& meta);
Json to_json(const LibraryEntry& entry);

// The text after the last "/" or "\" (both count, whatever platform the path came from);
// the whole path when it holds neither.
std::string_view path_final_component(std::string_view path);

// The library's own small extension table, independent of the format registry: the text
// after the last "." of the whole path, lower-cased. Unknown extensions give nothing.
std::optional<std::string> library_format_id(std::string_view path);

}  // namespace quiren
