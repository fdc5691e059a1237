#include "formats/csv_reader.h"

namespace quiren {

CsvReader::Status CsvReader::next(std::vector<std::string>& fields) {
  fields.clear();
  const std::size_t n = text_.size();
  // Empty lines make no record.
  while (pos_ < n && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
  if (pos_ >= n) return complete_ ? Status::End : Status::NeedMore;

  std::size_t p = pos_;
  std::string field;
  for (;;) {
    field.clear();
    if (p < n && text_[p] == '"') {
      ++p;
      for (;;) {
        std::size_t q = text_.find('"', p);
        if (q == std::string_view::npos) {
          if (!complete_) return Status::NeedMore;
          field.append(text_.substr(p));
          p = n;
          break;
        }
        field.append(text_.substr(p, q - p));
        p = q + 1;
        if (p < n && text_[p] == '"') {
          field.push_back('"');
          ++p;
          continue;
        }
        if (p >= n && !complete_) return Status::NeedMore;  // a doubled quote may follow
        break;
      }
    }
    // Unquoted text, or what follows a closing quote, up to the delimiter or the line end.
    std::size_t start = p;
    while (p < n && text_[p] != delim_ && text_[p] != '\n' && text_[p] != '\r') ++p;
    field.append(text_.substr(start, p - start));
    fields.push_back(field);

    if (p >= n) {
      if (!complete_) return Status::NeedMore;
      pos_ = n;
      return Status::Record;
    }
    if (text_[p] == delim_) {
      ++p;
      continue;
    }
    // Line end: "\r\n" counts as one.
    if (text_[p] == '\r' && p + 1 < n && text_[p + 1] == '\n') ++p;
    pos_ = p + 1;
    return Status::Record;
  }
}

}  // namespace quiren
