// The windowed JSON view: a big document is laid out in the back end (one small entry a line,
// pointing into a copy of the file) and the page asks for the lines it draws.
#include "commands/json_window.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "formats/format_error.h"
#include "formats/json.h"
#include "formats/json_lines.h"
#include "util/error.h"
#include "util/fs.h"

namespace quiren {

namespace {

// Lines one json_lines call may ask for: many screens, small enough for one reply.
constexpr std::uint32_t kMaxJsonLines = 5000;
// Laid-out documents kept at once. Each holds ~18 bytes a line and a copy of its file; two let the
// reader flip between key orders of one document without laying it out again, and a new
// document pushes the oldest out.
constexpr std::size_t kCachedJsonLayouts = 2;
// Root members listed for the Keys sidebar; an array of a million elements lists its first.
constexpr std::size_t kMaxJsonKeys = 2000;
// Find stops after this many matches.
constexpr std::uint32_t kMaxJsonMatches = 10000;
// A copied value stops after this many bytes.
constexpr std::size_t kMaxJsonValueBytes = 64u << 20;

// A file read whole into an anonymous mapping, for the life of a layout or of one reply. A
// mapping of the file itself would raise SIGBUS on reading a page the file has been cut short
// of since, and would change under the layout when the file is written in place; this copy
// stays as the file was. Its front can be unmapped page by page once read.
class ReadJsonFile {
 public:
  explicit ReadJsonFile(const std::string& path) {
    // Taken before the read: a file that changes meanwhile then looks changed to the next call.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
      mtime_ns_ = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    try {
      fs::RegularFile file(path);
      capacity_ = page_ceil(static_cast<std::size_t>(file.size_at_open()) + fs::kGrowthProbe);
      void* p = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) fs::throw_errno(errno);
      data_ = static_cast<char*>(p);
      // The file's size at open plus the probe is all RegularFile hands out.
      for (std::size_t got = 0; (got = file.read(data_ + size_, capacity_ - size_)) != 0;) size_ += got;
    } catch (const fs::IoError& e) {
      unmap();
      throw CommandError(std::string("Failed to read file: ") + e.what());
    }
  }
  ~ReadJsonFile() { unmap(); }
  ReadJsonFile(const ReadJsonFile&) = delete;
  ReadJsonFile& operator=(const ReadJsonFile&) = delete;

  std::string_view text() const { return {data_ == nullptr ? "" : data_, size_}; }
  std::int64_t mtime_ns() const { return mtime_ns_; }

  // Gives back the whole pages before `offset`; nothing below it is read again.
  void release_below(std::size_t offset) {
    const std::size_t end = offset / page_size() * page_size();
    if (end <= released_) return;
    ::munmap(data_ + released_, end - released_);
    released_ = end;
  }

 private:
  static std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
  static std::size_t page_ceil(std::size_t n) { return (n + page_size() - 1) / page_size() * page_size(); }
  void unmap() {
    if (data_ != nullptr && capacity_ > released_) ::munmap(data_ + released_, capacity_ - released_);
    data_ = nullptr;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t released_ = 0;
  std::int64_t mtime_ns_ = 0;
};

struct CachedJson {
  std::string path;
  json::KeyOrder order;
  std::unique_ptr<ReadJsonFile> file;
  std::unique_ptr<json::LineIndex> index;
  // The shown lines for the folding last asked for, so that scrolling reads only windows.
  std::mutex shown_mutex;
  std::string shown_key;
  std::shared_ptr<const std::vector<std::uint32_t>> shown;
};

std::mutex json_cache_mutex;
std::list<std::shared_ptr<CachedJson>> json_cache;  // most recently used first

void json_stamp_of(const std::string& path, std::int64_t& size, std::int64_t& mtime_ns) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    size = -1;
    mtime_ns = 0;
    return;
  }
  size = st.st_size;
  mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

json::KeyOrder json_order_of(const Args& args) {
  const std::string order = args.optional_string("order").value_or("sorted");
  if (order == "sorted") return json::KeyOrder::Sorted;
  if (order == "file") return json::KeyOrder::File;
  throw DecodeError("order is \"sorted\" or \"file\"");
}

std::shared_ptr<CachedJson> cached(const std::string& path, json::KeyOrder order) {
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  json_stamp_of(path, size, mtime);
  std::lock_guard lock(json_cache_mutex);
  for (auto it = json_cache.begin(); it != json_cache.end(); ++it) {
    if ((*it)->path != path || (*it)->order != order) continue;
    if (static_cast<std::int64_t>((*it)->file->text().size()) == size && (*it)->file->mtime_ns() == mtime) {
      json_cache.splice(json_cache.begin(), json_cache, it);
      return json_cache.front();
    }
    json_cache.erase(it);
    break;
  }
  return nullptr;
}

// Held while a document is laid out: the view's first calls arrive together, and one layout
// must serve them all.
std::mutex layout_mutex;

// The laid-out document for `path` in `order`, made on first use and again when the file changes.
std::shared_ptr<CachedJson> laid_out(const std::string& path, json::KeyOrder order) {
  if (auto hit = cached(path, order)) return hit;
  std::lock_guard building(layout_mutex);
  if (auto hit = cached(path, order)) return hit;  // laid out while this call waited
  {
    // Another document's layouts go before this one is made, so two big documents are never
    // held at once; the other order of this one stays for a quick switch back.
    std::lock_guard lock(json_cache_mutex);
    json_cache.remove_if([&](const auto& e) { return e->path != path; });
    while (json_cache.size() >= kCachedJsonLayouts) json_cache.pop_back();
  }
  auto entry = std::make_shared<CachedJson>();
  entry->path = path;
  entry->order = order;
  entry->file = std::make_unique<ReadJsonFile>(path);
  try {
    entry->index = std::make_unique<json::LineIndex>(entry->file->text(), order);
  } catch (const FormatError& e) {
    throw CommandError(e.what());
  }
  std::lock_guard lock(json_cache_mutex);
  json_cache.push_front(entry);
  while (json_cache.size() > kCachedJsonLayouts) json_cache.pop_back();
  return entry;
}

// Whether an optional list argument was given (absent and null are not); see csv.cpp.
bool has_list(const Args& args, const char* key) {
  try {
    return args.optional_string(key).has_value();
  } catch (const CommandError&) {
    return true;
  }
}

json::Folding folding_of(const Args& args, std::string& key) {
  json::Folding folding;
  folding.expand_all = args.optional_boolean("expand_all").value_or(false);
  key = folding.expand_all ? "all" : "top";
  if (has_list(args, "choices")) {
    args.record("choices", [&](const Json& v) {
      if (!v.is_array()) throw DecodeError("expected a list of [line, open] pairs");
      for (const Json& pair : v) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_unsigned() || !pair[1].is_boolean())
          throw DecodeError("expected a list of [line, open] pairs");
        folding.choices[pair[0].get<std::uint32_t>()] = pair[1].get<bool>();
      }
      return 0;
    });
  }
  for (const auto& [line, open] : folding.choices) {
    key += ',';
    key += std::to_string(line);
    key += open ? '+' : '-';
  }
  return folding;
}

std::shared_ptr<const std::vector<std::uint32_t>> shown_for(CachedJson& entry, const json::Folding& folding,
                                                            const std::string& key) {
  std::lock_guard lock(entry.shown_mutex);
  if (entry.shown && entry.shown_key == key) return entry.shown;
  entry.shown.reset();  // its memory is free before the next one is made
  entry.shown = std::make_shared<const std::vector<std::uint32_t>>(json::shown_lines(*entry.index, folding));
  entry.shown_key = key;
  return entry.shown;
}

const char* kind_name(json::LineKind kind) {
  switch (kind) {
    case json::LineKind::Scalar:
      return "scalar";
    case json::LineKind::OpenObject:
      return "object";
    case json::LineKind::OpenArray:
      return "array";
    case json::LineKind::EmptyObject:
      return "empty_object";
    case json::LineKind::EmptyArray:
      return "empty_array";
    case json::LineKind::Close:
      return "close";
  }
  return "scalar";
}

// The name a line is shown under: a member's key, an element's position, null for the root.
Json key_of(const json::LineIndex& index, std::uint32_t line) {
  if (index.depth_of(line) == 0 || index.kind(line) == json::LineKind::Close) return nullptr;
  if (index.in_array(line)) return std::to_string(index.position(line));
  std::string key;
  index.key(line, key);
  return key;
}

Json line_json(const json::LineIndex& index, std::uint32_t code, const json::Folding& folding) {
  const std::uint32_t line = code >> 1;
  const json::LineKind kind = index.kind(line);
  Json out = Json::object();
  out["line"] = line;
  out["depth"] = index.depth_of(line);
  if ((code & 1) != 0) {
    // The closing line an empty block shown open adds below its summary.
    out["kind"] = "close";
    out["array"] = kind == json::LineKind::EmptyArray;
    out["part"] = 1;
    return out;
  }
  out["kind"] = kind_name(kind);
  out["text"] = index.text(line);
  if (kind == json::LineKind::Close) {
    out["array"] = index.kind(index.partner(line)) == json::LineKind::OpenArray;
    return out;
  }
  out["key"] = key_of(index, line);
  if (kind == json::LineKind::Scalar) {
    out["value"] = index.value_text(line);
    return out;
  }
  out["array"] = kind == json::LineKind::OpenArray || kind == json::LineKind::EmptyArray;
  out["count"] = index.children(line);
  out["open"] = folding.open(line, index.depth_of(line));
  if (index.is_open(line)) out["close"] = index.partner(line);
  return out;
}

std::int64_t shown_index(const std::vector<std::uint32_t>& shown, std::uint32_t line) {
  auto it = std::lower_bound(shown.begin(), shown.end(), line * 2);
  return it != shown.end() && *it == line * 2 ? it - shown.begin() : -1;
}

// Offsets the page counts in: UTF-16 code units.
std::size_t utf16_units(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

char fold_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::vector<json::LineIndex::Segment> decode_segments(const Json& v) {
  if (!v.is_array()) throw DecodeError("expected a list of names and positions");
  std::vector<json::LineIndex::Segment> out;
  for (const Json& s : v) {
    if (s.is_string())
      out.push_back({false, 0, s.get<std::string>()});
    else if (s.is_number_unsigned())
      out.push_back({true, s.get<std::uint32_t>(), {}});
    else
      throw DecodeError("a path segment is a name or a position");
  }
  return out;
}

std::uint32_t line_arg(const Args& args, const json::LineIndex& index) {
  const std::uint32_t line = args.u32("line");
  if (line >= index.line_count()) throw CommandError("line " + std::to_string(line) + " does not exist");
  return line;
}

}  // namespace

void drop_json_layouts_except(const std::string& path) {
  std::list<std::shared_ptr<CachedJson>> dropped;  // freed outside the lock
  std::lock_guard lock(json_cache_mutex);
  for (auto it = json_cache.begin(); it != json_cache.end();) {
    auto next = std::next(it);
    if ((*it)->path != path) dropped.splice(dropped.end(), json_cache, it);
    it = next;
  }
}

Reply open_whole_json(const std::string& path) {
  ReadJsonFile file(path);
  try {
    return Reply::written([&](std::string& out) {
      json::append_parsed_json(out, file.text(), {[&](std::size_t offset) { file.release_below(offset); }});
    });
  } catch (const FormatError& e) {
    throw CommandError(e.what());
  }
}

Json open_windowed_json(const std::string& path) {
  auto entry = laid_out(path, json::KeyOrder::Sorted);
  Json data = Json::object();
  data["raw"] = "";
  data["size_bytes"] = entry->file->text().size();
  data["depth"] = entry->index->depth();
  data["line_count"] = entry->index->line_count();
  data["windowed"] = true;
  Json out = Json::object();
  out["format"] = "Json";
  out["data"] = std::move(data);
  return out;
}

void register_json_window_commands(CommandTable& table) {
  // Lays out a JSON document for the windowed view: {line_count, size_bytes, depth, order,
  // keys: [{id, label, badge, line}] (the root's members, the first kMaxJsonKeys), keys_cut}.
  // Invalid JSON gets open_file's error text. The layout stays cached until the file changes
  // or other documents push it out.
  table.add("json_open", [](const Args& args, AppState&) -> Reply {
    const std::string path = args.path("path");
    const json::KeyOrder order = json_order_of(args);
    auto entry = laid_out(path, order);
    const json::LineIndex& index = *entry->index;
    Json keys = Json::array();
    bool cut = false;
    if (index.is_open(0)) {
      for (std::uint32_t line = 1; line < index.partner(0);) {
        if (keys.size() == kMaxJsonKeys) {
          cut = true;
          break;
        }
        const json::LineKind kind = index.kind(line);
        std::string badge;
        if (kind == json::LineKind::OpenArray || kind == json::LineKind::EmptyArray) {
          badge = "[" + std::to_string(index.children(line)) + "]";
        } else if (kind == json::LineKind::OpenObject || kind == json::LineKind::EmptyObject) {
          badge = "{" + std::to_string(index.children(line)) + "}";
        } else {
          const std::string v = index.value_text(line);
          badge = v[0] == '"' ? "string" : v == "null" ? "null" : v == "true" || v == "false" ? "boolean" : "number";
        }
        const Json key = key_of(index, line);
        keys.push_back({{"id", key}, {"label", key}, {"badge", badge}, {"line", line}});
        line = index.is_open(line) ? index.partner(line) + 1 : line + 1;
      }
    }
    Json out = Json::object();
    out["line_count"] = index.line_count();
    out["size_bytes"] = entry->file->text().size();
    out["depth"] = index.depth();
    out["order"] = order == json::KeyOrder::Sorted ? "sorted" : "file";
    out["keys"] = std::move(keys);
    out["keys_cut"] = cut;
    return out;
  });

  // A window of the shown lines: {start, total (lines shown under this folding), line_count,
  // lines: [{line, depth, kind, text, key, value | array, count, open, close}]}. The folding is
  // `expand_all` plus `choices`, a list of [line, open] made by hand.
  table.add("json_lines", [](const Args& args, AppState&) -> Reply {
    const std::string path = args.path("path");
    const json::KeyOrder order = json_order_of(args);
    const std::uint32_t start = args.u32("start");
    const std::uint32_t count = std::min(args.u32("count"), kMaxJsonLines);
    std::string key;
    const json::Folding folding = folding_of(args, key);
    auto entry = laid_out(path, order);
    auto shown = shown_for(*entry, folding, key);
    Json lines = Json::array();
    for (std::uint64_t i = start; i < shown->size() && i < std::uint64_t{start} + count; ++i)
      lines.push_back(line_json(*entry->index, (*shown)[i], folding));
    Json out = Json::object();
    out["start"] = start;
    out["total"] = shown->size();
    out["line_count"] = entry->index->line_count();
    out["lines"] = std::move(lines);
    return out;
  });

  // Where a line is, to bring it into view: {blocks (the open blocks around it, outermost
  // first), at (its place among the shown lines once those blocks are open too), total}.
  table.add("json_locate", [](const Args& args, AppState&) -> Reply {
    const std::string path = args.path("path");
    const json::KeyOrder order = json_order_of(args);
    std::string key;
    json::Folding folding = folding_of(args, key);
    auto entry = laid_out(path, order);
    const std::uint32_t line = line_arg(args, *entry->index);
    const std::vector<std::uint32_t> blocks = entry->index->enclosing(line);
    for (std::uint32_t b : blocks) folding.choices[b] = true;
    const auto shown = json::shown_lines(*entry->index, folding);
    Json out = Json::object();
    out["blocks"] = blocks;
    out["at"] = shown_index(shown, line);
    out["total"] = shown.size();
    return out;
  });

  // Finds text in every line, shown or folded away: {matches: [{line, start, end}], truncated}.
  // Offsets are UTF-16 units into the line's text (json_lines' `text`); `case_sensitive`
  // defaults to false (ASCII letters fold).
  table.add("json_search", [](const Args& args, AppState&) -> Reply {
    const std::string path = args.path("path");
    const json::KeyOrder order = json_order_of(args);
    const std::string query = args.string("query");
    const bool exact = args.optional_boolean("case_sensitive").value_or(false);
    auto entry = laid_out(path, order);
    const json::LineIndex& index = *entry->index;
    Json matches = Json::array();
    bool truncated = false;
    std::string needle = query;
    if (!exact)
      for (char& c : needle) c = fold_ascii(c);
    if (!needle.empty()) {
      std::string hay;
      for (std::uint32_t line = 0; line < index.line_count() && !truncated; ++line) {
        hay = index.text(line);
        if (!exact)
          for (char& c : hay) c = fold_ascii(c);
        for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) {
          if (matches.size() == kMaxJsonMatches) {
            truncated = true;
            break;
          }
          const std::size_t s = utf16_units(std::string_view(hay).substr(0, at));
          const std::size_t e = s + utf16_units(std::string_view(hay).substr(at, needle.size()));
          matches.push_back({{"line", line}, {"start", s}, {"end", e}});
        }
      }
    }
    Json out = Json::object();
    out["matches"] = std::move(matches);
    out["truncated"] = truncated;
    return out;
  });

  // The node on a line: {segments (its path: names and positions), value (its JSON text as
  // laid out, without its key), cut (the value stopped short)}.
  table.add("json_node", [](const Args& args, AppState&) -> Reply {
    const std::string path = args.path("path");
    auto entry = laid_out(path, json_order_of(args));
    const std::uint32_t line = line_arg(args, *entry->index);
    Json segments = Json::array();
    for (const auto& s : entry->index->path_of_line(line)) {
      if (s.is_index)
        segments.push_back(s.index);
      else
        segments.push_back(s.name);
    }
    bool cut = false;
    Json out = Json::object();
    out["segments"] = std::move(segments);
    out["value"] = entry->index->value_of_line(line, kMaxJsonValueBytes, cut);
    out["cut"] = cut;
    return out;
  });

  // The line of the node at a path (a list of names and positions): {line}, -1 when none.
  table.add("json_find_path", [](const Args& args, AppState&) -> Reply {
    const std::string path = args.path("path");
    auto entry = laid_out(path, json_order_of(args));
    std::vector<json::LineIndex::Segment> segments;
    args.record("segments", [&](const Json& v) {
      segments = decode_segments(v);
      return 0;
    });
    Json out = Json::object();
    out["line"] = entry->index->line_of_path(segments);
    return out;
  });
}

}  // namespace quiren
