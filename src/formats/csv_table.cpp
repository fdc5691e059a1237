#include "formats/csv_table.h"

#include "formats/csv_reader.h"

namespace quiren {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Cuts every over-long cell of a record to the cap, on a character boundary; true if any was.
bool cap_cells(std::vector<std::string>& fields) {
  bool cut = false;
  for (auto& field : fields) {
    if (field.size() <= CsvTable::kMaxCellBytes) continue;
    std::size_t end = CsvTable::kMaxCellBytes;
    while (end > 0 && (static_cast<unsigned char>(field[end]) & 0xC0) == 0x80) --end;
    field.resize(end);
    field.shrink_to_fit();
    cut = true;
  }
  return cut;
}
}  // namespace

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
  table.cells_truncated = cap_cells(fields);
  table.headers = std::move(fields);
  // Stop as soon as the cap is reached: the rest of a long file is never read.
  while (table.rows.size() < CsvTable::kMaxRows) {
    switch (reader.next(fields)) {
      case CsvReader::Status::NeedMore:
        return std::nullopt;
      case CsvReader::Status::End:
        return table;
      case CsvReader::Status::Record:
        if (cap_cells(fields)) table.cells_truncated = true;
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
  // Only present when it is so: every other table keeps exactly the shape it always had.
  if (cells_truncated) data["cells_truncated"] = true;
  return {"Csv", std::move(data)};
}

}  // namespace quiren
