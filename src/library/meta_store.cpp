#include "library/meta_store.h"

#include <cerrno>
#include <cstdio>
#include <limits>

#include <algorithm>

#include "platform/folders.h"
#include "util/decode.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace quiren {

std::filesystem::path QuirenMetaStore::default_file() { return folders::app_config_dir() / "metadata.json"; }

std::optional<QuirenMetaStore::Entries> QuirenMetaStore::parse(std::string_view text) {
  if (!utf8::is_valid(text)) return std::nullopt;
  // The JSON reader would skip a byte-order mark; a stored file never carries one, so one
  // found here means someone else wrote the file, and it counts as unreadable.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  Entries out;
  out.reserve(doc.size());
  try {
    for (auto& [path, value] : doc.items()) out.emplace_back(path, quiren_meta_from_json(value));
  } catch (const DecodeError&) {
    return std::nullopt;
  }
  return out;
}

QuirenMetaStore QuirenMetaStore::load(std::filesystem::path file) {
  QuirenMetaStore store;
  store.file_ = std::move(file);
  std::string text;
  try {
    text = fs::read_file(store.file_);
  } catch (const fs::IoError& e) {
    // No file yet is the ordinary first run; anything else means a file we could not use.
    store.damaged_on_disk_ = e.code() != ENOENT && e.code() != ENOTDIR;
    return store;
  }
  auto entries = parse(text);
  if (!entries) {
    store.damaged_on_disk_ = true;
    return store;
  }
  store.entries_ = std::move(*entries);
  for (std::size_t i = 0; i < store.entries_.size(); ++i) store.index_.emplace(store.entries_[i].first, i);
  return store;
}

const QuirenMeta* QuirenMetaStore::find(const std::string& path) const {
  auto it = index_.find(path);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

QuirenMeta& QuirenMetaStore::entry(const std::string& path) {
  auto [it, added] = index_.try_emplace(path, entries_.size());
  if (added) entries_.emplace_back(path, QuirenMeta{});
  return entries_[it->second].second;
}

void QuirenMetaStore::record_open(const std::string& path, std::string timestamp) {
  QuirenMeta& meta = entry(path);
  // A hand-edited file can hold the counter's top value; wrapping it to zero would be wrong.
  if (meta.open_count < std::numeric_limits<std::uint32_t>::max()) ++meta.open_count;
  meta.last_opened = std::move(timestamp);
}

bool QuirenMetaStore::toggle_pin(const std::string& path) {
  QuirenMeta& meta = entry(path);
  meta.pinned = !meta.pinned;
  return meta.pinned;
}

std::vector<LibraryEntry> QuirenMetaStore::recent(std::uint32_t limit) const {
  std::vector<const std::pair<std::string, QuirenMeta>*> opened;
  for (const auto& e : entries_)
    if (e.second.last_opened) opened.push_back(&e);
  // Timestamps of our one shape sort as text in time order.
  std::stable_sort(opened.begin(), opened.end(),
                   [](const auto* a, const auto* b) { return *a->second.last_opened > *b->second.last_opened; });
  if (opened.size() > limit) opened.resize(limit);
  std::vector<LibraryEntry> out;
  out.reserve(opened.size());
  for (const auto* e : opened) out.push_back(make_library_entry(e->first, e->second));
  return out;
}

std::vector<LibraryEntry> QuirenMetaStore::pinned() const {
  std::vector<LibraryEntry> out;
  for (const auto& [path, meta] : entries_)
    if (meta.pinned) out.push_back(make_library_entry(path, meta));
  return out;
}

std::string QuirenMetaStore::serialize() const {
  Json doc = Json::object();
  for (const auto& [path, meta] : entries_) doc[path] = to_json(meta);
  return json_out::stored(doc);
}

// One damaged record must not cost the user the whole library: the unreadable file goes to
// metadata.json.bak before the first save replaces it.
bool QuirenMetaStore::keep_damaged_file() {
  std::filesystem::path bak = file_;
  bak += ".bak";
  if (::rename(file_.c_str(), bak.c_str()) == 0) {
    std::fprintf(stderr, "Library file %s could not be read; kept it as %s\n", file_.c_str(), bak.c_str());
  } else if (errno != ENOENT) {
    if (!reported_keep_failure_) {
      std::fprintf(stderr, "Failed to keep unreadable library file %s: %s\n", file_.c_str(),
                   fs::os_error_message(errno).c_str());
      reported_keep_failure_ = true;
    }
    return false;
  }
  damaged_on_disk_ = false;
  return true;
}

bool QuirenMetaStore::save() {
  if (file_.empty()) return false;
  if (file_.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) return false;
  }
  if (damaged_on_disk_ && !keep_damaged_file()) return false;
  try {
    fs::write_file_atomic(file_, serialize());
  } catch (const fs::IoError&) {
    return false;
  }
  return true;
}

}  // namespace quiren
