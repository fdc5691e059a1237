/*
 * Guesses the delimiter by counting the four candidates over the sample lines, unless the file
 * name already settles it; the text may be split anywhere between calls to feed, since only counts
 * carry over.
 */
#include "formats/csv_sniff.h"

namespace quiren {

namespace {
// Same order as the counts_ indexes in feed; it also decides ties.
constexpr std::array<char, 4> kCandidates{',', '\t', ';', '|'};
}

void DelimiterSniffer::feed(std::string_view chunk) {
  for (char c : chunk) {
    if (done()) return;
    switch (c) {
      case ',':
        ++counts_[0];
        break;
      case '\t':
        ++counts_[1];
        break;
      case ';':
        ++counts_[2];
        break;
      case '|':
        ++counts_[3];
        break;
      case '\n':
        ++newlines_;
        break;
      default:
        break;
    }
  }
}

char DelimiterSniffer::delimiter() const {
  std::size_t best = 0;
  for (std::size_t i = 1; i < counts_.size(); ++i)
    if (counts_[i] > counts_[best]) best = i;
  return kCandidates[best];  // all zero picks the comma
}

bool is_tsv_path(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  // A dot that starts the name opens no extension: "a.tsv" matches, ".tsv" does not.
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "tsv";
}

char choose_delimiter(std::string_view text, std::string_view path) {
  if (is_tsv_path(path)) return '\t';
  DelimiterSniffer sniffer;
  sniffer.feed(text);
  return sniffer.delimiter();
}

}  // namespace quiren
