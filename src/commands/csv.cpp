#include <sys/stat.h>

#include <list>
#include <memory>
#include <mutex>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "formats/csv_query.h"
#include "formats/format_error.h"
#include "platform/path_text.h"
#include "util/error.h"

namespace quiren {

namespace {

// Rows one csv_rows call may ask for: a screenful many times over, small enough for one reply.
constexpr std::uint32_t kMaxWindow = 5000;
// Indexed files kept at once. Each holds 8 bytes a row plus at most one ordered view, so a few
// large tables stay bounded while switching between open documents stays instant.
constexpr std::size_t kCachedFiles = 4;

// One indexed file with the order last asked for (sort and filter), so that scrolling through
// a sorted or filtered table reads only its windows.
struct CachedCsv {
  std::shared_ptr<const CsvFile> file;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::mutex view_mutex;
  std::string view_key;
  std::shared_ptr<const std::vector<std::uint32_t>> view;
};

std::mutex cache_mutex;
std::list<std::shared_ptr<CachedCsv>> cache;  // most recently used first

void stamp_of(const std::string& path, std::int64_t& size, std::int64_t& mtime_ns) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    size = -1;
    mtime_ns = 0;
    return;
  }
  size = st.st_size;
  mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void emit_progress(AppState& state, const std::string& path, const char* phase, std::uint64_t done,
                   std::uint64_t total) {
  if (!state.events) return;
  Json payload = Json::object();
  payload["path"] = path_for_page(path);  // as the page named the file
  payload["phase"] = phase;
  payload["done"] = done;
  payload["total"] = total;
  state.events->emit("csv_progress", payload);
}

// The indexed file for `path`, built on first use and again whenever the file has changed.
std::shared_ptr<CachedCsv> indexed(const std::string& path, AppState& state) {
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  stamp_of(path, size, mtime);
  {
    std::lock_guard lock(cache_mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if ((*it)->file->path() != path) continue;
      if ((*it)->size == size && (*it)->mtime_ns == mtime) {
        cache.splice(cache.begin(), cache, it);
        return cache.front();
      }
      cache.erase(it);
      break;
    }
  }
  // Built outside the lock: indexing a large file must not hold up other tables.
  CsvIndex index;
  try {
    index = build_csv_index(
        path, [&](std::uint64_t done, std::uint64_t total) { emit_progress(state, path, "index", done, total); });
  } catch (const FormatError& e) {
    throw CommandError(e.what());
  }
  auto entry = std::make_shared<CachedCsv>();
  entry->file = std::make_shared<const CsvFile>(path, std::move(index));
  entry->size = size;
  entry->mtime_ns = mtime;
  std::lock_guard lock(cache_mutex);
  cache.push_front(entry);
  while (cache.size() > kCachedFiles) cache.pop_back();
  return entry;
}

std::vector<CsvFilter> decode_filters(const Json& value, const CsvIndex& index) {
  if (!value.is_array()) throw DecodeError("expected an array of conditions");
  std::vector<CsvFilter> filters;
  for (const Json& item : value) {
    if (!item.is_object()) throw DecodeError("expected a condition object");
    CsvFilter f;
    if (!item.contains("column") || !item["column"].is_number_unsigned())
      throw DecodeError("a condition needs a column number");
    f.column = item["column"].get<std::size_t>();
    if (f.column >= std::max<std::size_t>(index.column_count, 1))
      throw DecodeError("column " + std::to_string(f.column) + " does not exist");
    const std::string op = item.value("op", std::string("contains"));
    if (op == "contains") {
      f.op = CsvFilter::Op::Contains;
    } else if (op == "equals") {
      f.op = CsvFilter::Op::Equals;
    } else if (op == "range") {
      f.op = CsvFilter::Op::Range;
    } else {
      throw DecodeError("unknown condition \"" + op + "\" (contains, equals or range)");
    }
    if (item.contains("value")) {
      if (!item["value"].is_string()) throw DecodeError("a condition's value is text");
      f.text = item["value"].get<std::string>();
    }
    if (item.contains("min") && !item["min"].is_null()) {
      if (!item["min"].is_number()) throw DecodeError("min is a number");
      f.min = item["min"].get<double>();
    }
    if (item.contains("max") && !item["max"].is_null()) {
      if (!item["max"].is_number()) throw DecodeError("max is a number");
      f.max = item["max"].get<double>();
    }
    filters.push_back(std::move(f));
  }
  return filters;
}

struct SortRequest {
  std::size_t column = 0;
  bool ascending = true;
};

SortRequest decode_sort(const Json& value, const CsvIndex& index) {
  if (!value.is_object()) throw DecodeError("expected {column, direction}");
  SortRequest s;
  if (!value.contains("column") || !value["column"].is_number_unsigned())
    throw DecodeError("a sort needs a column number");
  s.column = value["column"].get<std::size_t>();
  if (s.column >= std::max<std::size_t>(index.column_count, 1))
    throw DecodeError("column " + std::to_string(s.column) + " does not exist");
  const std::string direction = value.value("direction", std::string("Asc"));
  if (direction != "Asc" && direction != "Desc") throw DecodeError("direction is \"Asc\" or \"Desc\"");
  s.ascending = direction == "Asc";
  return s;
}

Json columns_of(const CsvIndex& index) {
  Json columns = Json::array();
  for (std::size_t c = 0; c < index.column_count; ++c) {
    Json col = Json::object();
    col["name"] = c < index.headers.size() ? index.headers[c] : std::string();
    col["type"] = c < index.numeric.size() && index.numeric[c] ? "number" : "text";
    columns.push_back(std::move(col));
  }
  return columns;
}

// Whether an optional argument holding an object or a list was given (absent and null are not).
// Args reads such values only when they are required; a string probe tells the two apart,
// since it passes over absent and null and refuses anything else.
bool has_object(const Args& args, const char* key) {
  try {
    return args.optional_string(key).has_value();
  } catch (const CommandError&) {
    return true;
  }
}

}  // namespace

void register_csv_commands(CommandTable& table) {
  // Indexes a CSV or TSV file for the windowed table: {columns: [{name, type}], row_count,
  // delimiter}. The index stays cached for the document until the file changes.
  table.add("csv_open", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.path("path");
    auto entry = indexed(path, state);
    const CsvIndex& index = entry->file->index();
    Json out = Json::object();
    out["columns"] = columns_of(index);
    out["row_count"] = index.row_count();
    out["delimiter"] = std::string(1, index.delimiter);
    return out;
  });
  // A window of the table in display order: {start, rows, indices (each row's place in the
  // file), total (rows in this order, after the filter), row_count (all rows), and
  // cells_truncated: true when a cell was cut to the table's cap}. `sort` is
  // {column, direction: "Asc"|"Desc"}; `filter` a list of {column, op: contains|equals|range,
  // value, min, max} that must all hold.
  table.add("csv_rows", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.path("path");
    const std::uint32_t start = args.u32("start");
    const std::uint32_t count = std::min(args.u32("count"), kMaxWindow);
    auto entry = indexed(path, state);
    const CsvFile& file = *entry->file;
    const CsvIndex& index = file.index();

    std::optional<SortRequest> sort;
    std::vector<CsvFilter> filters;
    std::string key;
    if (has_object(args, "sort")) {
      args.record("sort", [&](const Json& v) {
        sort = decode_sort(v, index);
        key = std::to_string(sort->column) + (sort->ascending ? "a" : "d");
        return 0;
      });
    }
    if (has_object(args, "filter")) {
      args.record("filter", [&](const Json& v) {
        filters = decode_filters(v, index);
        key += "|" + json_out::compact(v);
        return 0;
      });
    }

    std::shared_ptr<const std::vector<std::uint32_t>> view;
    if (sort || !filters.empty()) {
      std::lock_guard lock(entry->view_mutex);  // one ordering at a time per file
      if (entry->view && entry->view_key == key) {
        view = entry->view;
      } else {
        entry->view.reset();  // its memory is free before the next one is built
        std::vector<std::uint32_t> order;
        if (sort) {
          order = file.sorted(sort->column, sort->ascending, [&](std::uint64_t done, std::uint64_t total) {
            emit_progress(state, path, "sort", done, total);
          });
        } else {
          order.resize(index.row_count());
          for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        }
        order = file.filtered(order, filters, [&](std::uint64_t done, std::uint64_t total) {
          emit_progress(state, path, "filter", done, total);
        });
        view = std::make_shared<const std::vector<std::uint32_t>>(std::move(order));
        entry->view = view;
        entry->view_key = key;
      }
    }
    const std::uint64_t total = view ? view->size() : index.row_count();
    std::vector<std::uint32_t> rows;
    for (std::uint64_t i = start; i < total && i < std::uint64_t{start} + count; ++i)
      rows.push_back(view ? (*view)[i] : static_cast<std::uint32_t>(i));
    Json out = Json::object();
    out["start"] = start;
    bool cells_truncated = false;
    out["rows"] = file.read_rows(rows, &cells_truncated);
    out["indices"] = rows;
    out["total"] = total;
    out["row_count"] = index.row_count();
    // As in open_file's table: only present when a cell was cut to the cap.
    if (cells_truncated) out["cells_truncated"] = true;
    return out;
  });
}

}  // namespace quiren
