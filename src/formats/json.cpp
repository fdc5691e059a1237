/*
 * Turns a JSON text into its sorted view with size and depth: index_document checks the text and
 * notes the member order, then write_sorted prints from both.
 */
#include <stdexcept>

#include "formats/format.h"
#include "formats/json_index.h"
#include "formats/json_writer.h"
#include "formats/parsers.h"

namespace quiren {

ParsedContent parse_json(std::string_view bytes, std::string_view /*path*/) {
  require_utf8(bytes);
  json::Index index;
  try {
    index = json::index_document(bytes);
  } catch (const std::runtime_error& e) {
    throw FormatError::parse(std::string("Invalid JSON: ") + e.what());
  }
  std::string raw = json::write_sorted(bytes, index);
  // Copied out first, because the index is cleared on the next line.
  const unsigned depth = index.depth;
  index = {};  // done with; freed before the result is built

  Json data = Json::object();
  data["raw"] = std::move(raw);
  data["size_bytes"] = bytes.size();
  data["depth"] = depth;
  return {"Json", std::move(data)};
}

}  // namespace quiren
