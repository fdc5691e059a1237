#include <sys/stat.h>

#include <list>
#include <memory>
#include <mutex>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "formats/format_error.h"
#include "formats/text_index.h"
#include "platform/path_text.h"
#include "util/error.h"

namespace quiren {

namespace {

// Lines one text_lines call may ask for: many screenfuls, small enough for one reply.
constexpr std::uint32_t kMaxTextLines = 2000;
// What a line of a window carries at most. A log of one endless line would otherwise come back
// whole; past this the page shows the line as cut.
constexpr std::size_t kMaxTextLineBytes = 16 << 10;
// Matches one search reports at most (the find bar stops at the same number).
constexpr std::size_t kMaxTextMatches = 100000;
// Indexed files kept at once: 8 bytes a line each, so a few large texts stay bounded while
// switching between open documents stays instant.
constexpr std::size_t kCachedTexts = 4;

struct CachedText {
  std::shared_ptr<const TextFile> file;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
};

std::mutex text_cache_mutex;
std::list<std::shared_ptr<CachedText>> text_cache;  // most recently used first

void text_stamp_of(const std::string& path, std::int64_t& size, std::int64_t& mtime_ns) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    size = -1;
    mtime_ns = 0;
    return;
  }
  size = st.st_size;
  mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void emit_text_progress(AppState& state, const std::string& path, std::uint64_t done, std::uint64_t total) {
  if (!state.events) return;
  Json payload = Json::object();
  payload["path"] = path_for_page(path);
  payload["phase"] = "index";
  payload["done"] = done;
  payload["total"] = total;
  state.events->emit("text_progress", payload);
}

// The indexed text for `path`, built on first use and again whenever the file has changed.
std::shared_ptr<const TextFile> indexed_text(const std::string& path, AppState& state) {
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  text_stamp_of(path, size, mtime);
  {
    std::lock_guard lock(text_cache_mutex);
    for (auto it = text_cache.begin(); it != text_cache.end(); ++it) {
      if ((*it)->file->path() != path) continue;
      if ((*it)->size == size && (*it)->mtime_ns == mtime) {
        text_cache.splice(text_cache.begin(), text_cache, it);
        return text_cache.front()->file;
      }
      text_cache.erase(it);
      break;
    }
  }
  // A plain text words a bad byte the way its whole-file parser does.
  const FormatDescriptor* format = state.registry.detect(path);
  const std::string_view prefix = format && format->id == "plaintext" ? "UTF-8 decode failed: " : "";
  TextIndex index;
  try {
    index = build_text_index(
        path, prefix, [&](std::uint64_t done, std::uint64_t total) { emit_text_progress(state, path, done, total); });
  } catch (const FormatError& e) {
    throw CommandError(e.what());
  }
  auto entry = std::make_shared<CachedText>();
  entry->file = std::make_shared<const TextFile>(path, std::move(index));
  entry->size = size;
  entry->mtime_ns = mtime;
  std::lock_guard lock(text_cache_mutex);
  text_cache.push_front(entry);
  while (text_cache.size() > kCachedTexts) text_cache.pop_back();
  return entry->file;
}

}  // namespace

void register_text_commands(CommandTable& table) {
  // Indexes a text file for the windowed text view: {line_count, total_bytes, encoding}. The
  // index stays cached for the document until the file changes.
  table.add("text_open", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.path("path");
    auto file = indexed_text(path, state);
    Json out = Json::object();
    out["line_count"] = file->index().line_count();
    out["total_bytes"] = file->index().file_size;
    out["encoding"] = "utf-8";
    return out;
  });
  // A window of lines: {start, lines (without their line ends), cut (the places in `lines` of
  // lines shortened to what one line carries), line_count}.
  table.add("text_lines", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.path("path");
    const std::uint32_t start = args.u32("start");
    const std::uint32_t count = std::min(args.u32("count"), kMaxTextLines);
    auto file = indexed_text(path, state);
    std::vector<WindowLine> window = file->read_lines(start, count, kMaxTextLineBytes);
    Json lines = Json::array();
    Json cut = Json::array();
    for (std::size_t i = 0; i < window.size(); ++i) {
      if (window[i].cut) cut.push_back(i);
      lines.push_back(std::move(window[i].text));
    }
    Json out = Json::object();
    out["start"] = start;
    out["lines"] = std::move(lines);
    out["cut"] = std::move(cut);
    out["line_count"] = file->index().line_count();
    return out;
  });
  // Every line holding `query` (letters compared case-folded unless `case_sensitive`), for find
  // in a text the page holds only in windows: {lines, ordinals, more}. Match k is match number
  // ordinals[k] (from 0) in line lines[k]; `more` says the search stopped at its limit.
  table.add("text_search", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.path("path");
    const std::string query = args.string("query");
    const bool case_sensitive = args.optional_boolean("case_sensitive").value_or(false);
    auto file = indexed_text(path, state);
    bool more = false;
    const auto matches = file->search(query, case_sensitive, kMaxTextMatches, more);
    Json lines = Json::array();
    Json ordinals = Json::array();
    for (const auto& m : matches) {
      lines.push_back(m.line);
      ordinals.push_back(m.ordinal);
    }
    Json out = Json::object();
    out["lines"] = std::move(lines);
    out["ordinals"] = std::move(ordinals);
    out["more"] = more;
    return out;
  });
}

}  // namespace quiren
