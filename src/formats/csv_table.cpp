#include "formats/csv_table.h"

#include "formats/csv_reader.h"

namespace quiren {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}

std::optional<CsvTable> read_csv_table(std::string_view text, char delimiter, bool complete) {
  CsvTable table;
  CsvReader reader(text, delimiter, complete);
  std::vector<std::string> fields;
  switch (reader.next(fields)) {
    case CsvReader::Status::NeedMore:
      return std::nullopt;
    case CsvReader::Status::End:
      return table;
    case CsvReader::Status::Record:
      break;
  }
  // Spreadsheet exports often start with a byte-order mark; it is not part of the first name.
  if (!fields.empty() && fields[0].starts_with(kByteOrderMark)) fields[0].erase(0, kByteOrderMark.size());
  table.headers = std::move(fields);
  // Stop as soon as the cap is reached: the rest of a long file is never read.
  while (table.rows.size() < CsvTable::kMaxRows) {
    switch (reader.next(fields)) {
      case CsvReader::Status::NeedMore:
        return std::nullopt;
      case CsvReader::Status::End:
        return table;
      case CsvReader::Status::Record:
        table.rows.push_back(std::move(fields));
        break;
    }
  }
  return table;
}

ParsedContent CsvTable::to_content() && {
  Json data = Json::object();
  const std::size_t columns = headers.size();
  const std::size_t count = rows.size();
  data["headers"] = std::move(headers);
  Json json_rows = Json::array();
  for (auto& row : rows) json_rows.push_back(std::move(row));
  data["rows"] = std::move(json_rows);
  data["row_count"] = count;
  data["column_count"] = columns;
  return {"Csv", std::move(data)};
}

}  // namespace quiren
