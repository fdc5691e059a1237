/*
 * Converts one library record to and from JSON. Writing puts out all four keys, with null for a
 * document never opened, while reading also accepts records that lack some.
 */
#include "library/quiren_meta.h"

#include "util/decode.h"

namespace quiren {

Json to_json(const QuirenMeta& meta) {
  Json j = Json::object();
  j["last_opened"] = meta.last_opened ? Json(*meta.last_opened) : Json(nullptr);
  j["open_count"] = meta.open_count;
  j["tags"] = meta.tags;
  j["pinned"] = meta.pinned;
  return j;
}

QuirenMeta quiren_meta_from_json(const Json& value) {
  decode::require_object(value, "struct QuirenMeta");
  QuirenMeta meta;
  // For example, {"open_count": 2, "tags": []} loads as unpinned with no last opening.
  if (auto it = value.find("last_opened"); it != value.end()) meta.last_opened = decode::optional_string(*it);
  meta.open_count = decode::u32(decode::field(value, "open_count"));
  meta.tags = decode::string_list(decode::field(value, "tags"));
  if (auto it = value.find("pinned"); it != value.end()) meta.pinned = decode::boolean(*it);
  return meta;
}

}  // namespace quiren
