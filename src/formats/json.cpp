/*
 * Turns a JSON text into its sorted form plus size and depth, by two routes that share one step
 * for checking and indexing. One route builds a Json object, the other appends finished JSON to
 * the caller's string. The index holds offsets into the bytes, so both must belong to the same
 * text.
 */
#include "formats/json.h"

#include <stdexcept>

#include "formats/format.h"
#include "formats/json_index.h"
#include "formats/parsers.h"

namespace quiren {

namespace {

json::Index checked_json_index(std::string_view bytes) {
  // Stays outside the try: FormatError is itself a runtime_error, so the catch would rewrap an
  // encoding error as a parse error.
  require_utf8(bytes);
  try {
    return json::index_document(bytes);
  } catch (const std::runtime_error& e) {
    throw FormatError::parse(std::string("Invalid JSON: ") + e.what());
  }
}

}  // namespace

ParsedContent parse_json(std::string_view bytes, std::string_view /*path*/) {
  json::Index index = checked_json_index(bytes);
  std::string raw = json::write_sorted(bytes, index);
  const unsigned depth = index.depth;
  index = {};  // done with; freed before the result is built

  Json data = Json::object();
  data["raw"] = std::move(raw);
  data["size_bytes"] = bytes.size();
  data["depth"] = depth;
  return {"Json", std::move(data)};
}

void json::append_parsed_json(std::string& out, std::string_view bytes, const ConsumedReports& consumed) {
  const json::Index index = checked_json_index(bytes);
  out.append(R"({"format":"Json","data":{"raw":)");
  json::append_sorted_literal(out, bytes, index, consumed);
  out.append(R"(,"size_bytes":)");
  out.append(std::to_string(bytes.size()));
  out.append(R"(,"depth":)");
  out.append(std::to_string(index.depth));
  out.append("}}");
}

}  // namespace quiren
