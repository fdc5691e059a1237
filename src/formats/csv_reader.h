#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quiren {

// A small RFC 4180 reader: a settable delimiter, the double quote as quote character with ""
// for a literal quote, records ended by "\n", "\r" or "\r\n", any number of fields per record,
// no trimming, no comments. Empty lines give no record.
//
// It is forgiving the way common readers are: a quote that does not open a field is an
// ordinary character, text after a closing quote joins the field, and a quote left open runs
// to the end of the input (the cell keeps everything rather than the rest being dropped).
class CsvReader {
 public:
  enum class Status { Record, End, NeedMore };

  // `complete` says whether `text` is the whole input; when it is only a prefix, a record
  // that reaches the end of the prefix is not trusted and NeedMore is returned instead.
  CsvReader(std::string_view text, char delimiter, bool complete = true)
      : text_(text), delim_(delimiter), complete_(complete) {}

  Status next(std::vector<std::string>& fields);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  char delim_;
  bool complete_;
};

}  // namespace quiren
