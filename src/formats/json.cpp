#include "formats/format_parser.h"
#include "formats/parsers.h"

namespace quiren {

// Not built yet: the format is registered so detection and listings are complete.
ParsedContent parse_json(std::string_view bytes, std::string_view /*path*/) {
  require_utf8(bytes);
  throw FormatError::parse("this format cannot be read yet");
}

}  // namespace quiren
