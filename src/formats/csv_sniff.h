#pragma once
#include <array>
#include <cstddef>
#include <string_view>

namespace quiren {

// Picks a CSV delimiter from the first five lines: the most frequent of comma, tab, semicolon
// and vertical bar (quoted or not), the earlier one on a tie, the comma when none occurs.
// Fed in pieces, so a long file need not be held whole to know its delimiter.
class DelimiterSniffer {
 public:
  static constexpr std::size_t kSampleLines = 5;

  void feed(std::string_view chunk);
  // True once the five lines have been seen; before that, the choice may still change.
  bool done() const { return newlines_ >= kSampleLines; }
  char delimiter() const;

 private:
  std::array<std::size_t, 4> counts_{};
  std::size_t newlines_ = 0;
};

// The delimiter for a whole text, honouring the ".tsv" file name (tab, whatever the content).
char choose_delimiter(std::string_view text, std::string_view path);
// Whether the path names a tab-separated file (extension exactly "tsv", as written).
bool is_tsv_path(std::string_view path);

}  // namespace quiren
