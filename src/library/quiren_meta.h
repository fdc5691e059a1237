#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json_out.h"

namespace quiren {

// What the library remembers of one document, keyed elsewhere by its path string.
struct QuirenMeta {
  std::optional<std::string> last_opened;  // RFC 3339 with fraction; null until first opened
  std::uint32_t open_count = 0;
  std::vector<std::string> tags;  // read-only for now: no command changes them
  bool pinned = false;

  bool operator==(const QuirenMeta&) const = default;
};

Json to_json(const QuirenMeta& meta);
// Strict on the members the record needs (`open_count`, `tags`), forgiving on the rest:
// a missing `last_opened` or `pinned` takes its default and unknown members are ignored.
// Throws DecodeError.
QuirenMeta quiren_meta_from_json(const Json& value);

}  // namespace quiren
