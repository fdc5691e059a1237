#pragma once
#include <string>
#include <string_view>

namespace quiren {

// Number of documents as the YAML reader finds them: one per line starting "---" (followed by
// white space or nothing), plus one when content precedes the first; 1 when there is none.
std::size_t count_yaml_documents(std::string_view text);

// How much of a YAML text is checked.
enum class YamlCheck {
  WholeText,      // the text must hold exactly one well-formed document
  FirstDocument,  // only the first document is read; whatever follows its end is not
};

// Reads `text` as YAML and throws std::runtime_error with the reader's description when it is
// not as `scope` requires. Aliases are checked but never expanded, so a document built to
// expand exponentially costs no more than its own size.
void check_yaml(std::string_view text, YamlCheck scope);

}  // namespace quiren
