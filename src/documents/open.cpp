#include "documents/open.h"

#include "bridge/command_error.h"
#include "util/fs.h"

namespace quiren {

ParsedContent parse_document(const FormatRegistry& registry, std::string_view bytes, const std::string& path) {
  const FormatParser* parser = registry.detect(path);
  if (!parser) throw CommandError(FormatError::unsupported().what());
  try {
    return parser->parse(bytes, path);
  } catch (const FormatError& e) {
    throw CommandError(e.what());
  }
}

ParsedContent open_document(const FormatRegistry& registry, const std::string& path) {
  std::string bytes;
  try {
    bytes = fs::read_file(path);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to read file: ") + e.what());
  }
  return parse_document(registry, bytes, path);
}

}  // namespace quiren
