/*
 * Turns plain text into its JSON payload, either from a whole document in memory or from a chunk
 * source of which a capped head is kept, with one error prefix for both.
 */
#include "formats/format.h"
#include "formats/parsers.h"
#include "formats/text_index.h"
#include "util/text.h"

namespace quiren {

namespace {

constexpr std::string_view kDecodeFailed = "UTF-8 decode failed: ";

}  // namespace

ParsedContent parse_plaintext(std::string_view bytes, std::string_view /*path*/) {
  require_utf8(bytes, kDecodeFailed);
  Json data = Json::object();
  data["text"] = std::string(bytes);
  data["line_count"] = text::line_count(bytes);
  data["encoding"] = "utf-8";
  return {"Plaintext", std::move(data)};
}

ParsedContent parse_plaintext_stream(const ChunkSource& next, std::string_view /*path*/) {
  TextHead head = read_text_head(next, kTextReplyCap, kDecodeFailed);
  Json data = Json::object();
  data["text"] = std::move(head.head);
  data["line_count"] = head.line_count;
  data["encoding"] = "utf-8";
  // Both keys are left out when nothing was cut, so the members then match those of
  // parse_plaintext.
  if (head.truncated) {
    data["truncated"] = true;
    data["total_bytes"] = head.total_bytes;
  }
  return {"Plaintext", std::move(data)};
}

}  // namespace quiren
