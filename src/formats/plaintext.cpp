#include "formats/format.h"
#include "formats/parsers.h"
#include "util/text.h"

namespace quiren {

ParsedContent parse_plaintext(std::string_view bytes, std::string_view /*path*/) {
  require_utf8(bytes, "UTF-8 decode failed: ");
  Json data = Json::object();
  data["text"] = std::string(bytes);
  data["line_count"] = text::line_count(bytes);
  data["encoding"] = "utf-8";
  return {"Plaintext", std::move(data)};
}

}  // namespace quiren
