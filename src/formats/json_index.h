#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quiren::json {

// What the writer needs to print a checked JSON text again with its object members sorted:
// for every object, where its members start in the text, already in output order. Everything
// else (strings, numbers, arrays) is read again from the text, so the index stays small next
// to the document it describes.
struct Index {
  struct Object {
    std::size_t start;  // offset of the "{"
    std::size_t end;    // offset after the "}"
    std::size_t first;  // into member_starts
    std::size_t count;
  };
  std::vector<Object> objects;             // in text order
  std::vector<std::size_t> member_starts;  // offset of each kept member's key, sorted by key
  std::size_t value_start = 0;             // the top-level value, after leading white space
  unsigned depth = 0;                      // nesting depth of the top-level value
  // At least the length of the sorted text written as a JSON string literal (quotes and
  // escapes included), so a writer can size its buffer once: untouched capacity costs address
  // space only, while growing a buffer of tens of megabytes holds two copies at once.
  std::size_t literal_bound = 0;
  // At least the number of lines of the laid-out text (one a value, one more a block), so a
  // line index can be sized once.
  std::size_t line_bound = 0;

  const Object& object_at(std::size_t start) const;
  // The same, trying `hint` first and leaving it at the object after the one found: a walk in
  // output order mostly meets the objects in text order, where no search is needed.
  const Object& object_at(std::size_t start, std::size_t& hint) const;
};

// The deepest nesting accepted; one more level is an error rather than a deeper stack.
constexpr unsigned kMaxDepth = 128;

// Checks that `text` holds exactly one JSON value and builds its index. Throws
// std::runtime_error with the reader's description, ending in "at line L column C".
Index index_document(std::string_view text);

}  // namespace quiren::json
