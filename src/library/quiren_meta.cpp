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

namespace {

std::vector<std::string> string_list(const Json& v) {
  if (!v.is_array()) decode::invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& item : v) out.push_back(decode::string(item));
  return out;
}

}  // namespace

QuirenMeta quiren_meta_from_json(const Json& value) {
  decode::require_object(value, "struct QuirenMeta");
  QuirenMeta meta;
  if (auto it = value.find("last_opened"); it != value.end()) meta.last_opened = decode::optional_string(*it);
  meta.open_count = decode::u32(decode::field(value, "open_count"));
  meta.tags = string_list(decode::field(value, "tags"));
  if (auto it = value.find("pinned"); it != value.end()) meta.pinned = decode::boolean(*it);
  return meta;
}

}  // namespace quiren
