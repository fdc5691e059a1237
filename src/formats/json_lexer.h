#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace quiren::json {

// A JSON syntax error: what went wrong and the offset it is reported at.
struct SyntaxError {
  const char* what;
  std::size_t offset;  // errors are reported at the position after this many bytes
};

// Throws the SyntaxError; shared by the lexer and the indexer.
[[noreturn]] inline void fail(const char* what, std::size_t offset) {
  throw SyntaxError{what, offset};
}

// "{what} at line L column C": the column counts the bytes of the line up to and including the
// offending one, and is 0 when nothing of the line was read.
std::string describe(std::string_view text, const SyntaxError& err);

inline bool is_json_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Reads the string whose opening quote is at `pos`; afterwards `pos` is past the closing
// quote. The decoded text is appended to `out` when given. Returns whether the string held no
// escapes (its raw bytes are then its text). Throws SyntaxError.
bool read_string(std::string_view text, std::size_t& pos, std::string* out);
// Whether the string at `pos` (its opening quote) has no escapes, in which case its raw bytes
// are its text; `end` is set to the closing quote. Assumes a string that read_string accepted.
bool plain_string(std::string_view text, std::size_t pos, std::size_t& end);

// The number form a JSON number is written back in.
enum class NumberKind { Integer, Double };
// Reads the number at `pos` and leaves `pos` after it. Integers that fit 64 bits stay
// integers; everything else becomes a double, whose value is stored in `value` unless
// `only_check` is set (the number is then converted only when it might be out of range).
NumberKind read_number(std::string_view text, std::size_t& pos, double& value, bool only_check = false);

}  // namespace quiren::json
