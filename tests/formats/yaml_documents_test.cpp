#include <gtest/gtest.h>
#include <yaml.h>

#include <string>

#include "formats/yaml_check.h"

using namespace quiren;

namespace {

// The documents libyaml itself finds in a sound stream, to hold the count against.
int reader_documents(const std::string& text) {
  yaml_parser_t p;
  yaml_parser_initialize(&p);
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  int documents = 0;
  for (;;) {
    yaml_event_t e;
    if (!yaml_parser_parse(&p, &e)) {
      documents = -1;
      break;
    }
    const bool end = e.type == YAML_STREAM_END_EVENT;
    if (e.type == YAML_DOCUMENT_START_EVENT) ++documents;
    yaml_event_delete(&e);
    if (end) break;
  }
  yaml_parser_delete(&p);
  return documents;
}

}  // namespace

TEST(YamlDocuments, EveryDocumentStartCountsWhateverFollowsTheMarker) {
  struct Case {
    const char* text;
    std::size_t documents;
  } cases[] = {
      {"a: 1\n", 1},
      {"---\na: 1\n", 1},
      {"--- # first\na: 1\n--- # second\nb: 2\n", 2},
      {"--- |\n  literal text\n--- >\n  folded\n", 2},
      {"--- !!map\na: 1\n--- !!seq\n- x\n", 2},
      {"--- a scalar\n--- another\n", 2},
      {"--- [1, 2]\n---\t{a: 1}\n", 2},
      {"---\r\na: 1\r\n--- # c\r\nb\r\n", 2},
      // A comments-only preamble joins the first document; content before "---" is a document.
      {"# header\n\n# more\n---\na: 1\n---\nb: 2\n", 2},
      {"%YAML 1.1\n---\na: 1\n", 1},
      {"a: 1\n---\nb: 2\n", 2},
      {"a: 1\n...\n---\nb: 2\n", 2},
      {"---\n---\nb: 2\n", 2},
      // Not document starts: "---" indented, inside a word, or part of a longer run.
      {"a: |\n  --- not a marker\n", 1},
      {"a: ---x\n", 1},
      {"----\n", 1},
      {"a:\n  - --- b\n", 1},
      {"# only a comment\n", 1},
      {"", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_yaml_documents(c.text), c.documents) << c.text;
    const int reader = reader_documents(c.text);
    // Wherever the reader reads the stream, the count is the reader's (an empty or comments-only
    // stream has no document for the reader and still one tab for the view).
    if (reader > 0) {
      EXPECT_EQ(count_yaml_documents(c.text), static_cast<std::size_t>(reader)) << c.text;
    }
  }
}

TEST(YamlDocuments, ABrokenLaterDocumentStillCountsAndOnlyTheFirstIsChecked) {
  const std::string text = "--- # one\na: 1\n--- !tag\nb: [\n--- |\n  x\n";
  EXPECT_EQ(count_yaml_documents(text), 3U);
  EXPECT_NO_THROW(check_yaml(text, YamlCheck::FirstDocument));
}
