#include "formats/csv_sniff.h"
#include "formats/csv_table.h"
#include "formats/format.h"
#include "formats/parsers.h"

namespace quiren {

ParsedContent parse_csv(std::string_view bytes, std::string_view path) {
  require_utf8(bytes);
  // The reader accepts every record of valid UTF-8, so a complete text always gives a table.
  return std::move(*read_csv_table(bytes, choose_delimiter(bytes, path), true)).to_content();
}

}  // namespace quiren
