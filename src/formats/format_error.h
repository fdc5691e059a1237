#pragma once
#include <stdexcept>
#include <string>

namespace quiren {

// Failure of detection or parsing. what() is the message the user sees.
class FormatError : public std::runtime_error {
 public:
  enum class Kind { Unsupported, Parse, Encoding };

  static FormatError unsupported() { return FormatError(Kind::Unsupported, "", "unsupported format"); }
  static FormatError parse(const std::string& message) {
    return FormatError(Kind::Parse, message, "parse error: " + message);
  }
  static FormatError encoding(const std::string& message) {
    return FormatError(Kind::Encoding, message, "encoding error: " + message);
  }

  Kind kind() const { return kind_; }
  // The carried message, without the kind's prefix.
  const std::string& detail() const { return detail_; }

 private:
  FormatError(Kind kind, std::string detail, const std::string& full)
      : std::runtime_error(full), kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

}  // namespace quiren
