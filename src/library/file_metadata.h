#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/quiren_meta.h"
#include "util/json_out.h"

namespace quiren {

// What the file system says of a file together with what the library remembers of it.
struct FileMetadata {
  std::uint32_t size_bytes = 0;
  std::optional<std::string> created;
  std::optional<std::string> modified;
  std::vector<std::string> system_tags;  // Linux keeps no tags of its own for files
  std::optional<std::string> last_opened;
  std::uint32_t open_count = 0;
  std::vector<std::string> quiren_tags;
};

Json to_json(const FileMetadata& metadata);

// The file-system half for `path` (links followed). A file that cannot be queried gives size
// 0 and no times; a size past the 32-bit range reports the range's top, 4294967295; the
// creation time is given only where the file system records one.
FileMetadata read_file_metadata(const std::string& path);

// Fills the library half from a record (or the defaults when there is none).
void add_library_facts(FileMetadata& metadata, const QuirenMeta* record);

}  // namespace quiren
