#pragma once
#include <string_view>
#include <vector>

#include "formats/format_error.h"
#include "formats/parsed_content.h"

namespace quiren {

// One document format. Parsers keep no state and never touch the file system; `parse` gets
// the whole file's bytes and the path as the caller holds it, and throws FormatError.
class FormatParser {
 public:
  virtual ~FormatParser() = default;
  virtual std::string_view id() const = 0;
  virtual std::string_view name() const = 0;
  virtual const std::vector<std::string_view>& extensions() const = 0;
  virtual std::string_view icon() const = 0;
  virtual ParsedContent parse(std::string_view bytes, std::string_view path) const = 0;
};

// Strict UTF-8 check shared by the parsers; throws the Encoding error with `prefix` before
// the standard description of the first invalid spot.
void require_utf8(std::string_view bytes, std::string_view prefix = "");

}  // namespace quiren
