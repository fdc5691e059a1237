#include <stdexcept>

#include "formats/format.h"
#include "formats/parsers.h"
#include "formats/yaml_check.h"

namespace quiren {

ParsedContent parse_yaml(std::string_view bytes, std::string_view /*path*/) {
  require_utf8(bytes);
  const std::size_t documents = count_yaml_documents(bytes);
  try {
    // With several documents only the first is checked. It is the first one the reader finds,
    // so comments, directives or an empty document before it do not fail a sound file.
    check_yaml(bytes, documents > 1 ? YamlCheck::FirstDocument : YamlCheck::WholeText);
  } catch (const std::runtime_error& e) {
    throw FormatError::parse(std::string("Invalid YAML: ") + e.what());
  }
  Json data = Json::object();
  data["raw"] = std::string(bytes);
  data["documents"] = documents;
  return {"Yaml", std::move(data)};
}

}  // namespace quiren
