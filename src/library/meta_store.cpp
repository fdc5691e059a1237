/*
 * Keeps the library's records in a vector, which holds their order, and finds them through a map
 * from path to vector position; the two must change together. Loading fills the vector from JSON
 * and then builds the map, the changing methods edit records in memory, and saving writes the
 * whole set. Those methods do not save by themselves, so a change reaches the disk only once save
 * is called. Damage noticed while loading is remembered for the save.
 */
#include "library/meta_store.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/folders.h"
#include "util/decode.h"
#include "util/fs.h"
#include "util/stored_file.h"
#include "util/utf8.h"

namespace quiren {

std::filesystem::path QuirenMetaStore::default_file() {
  return folders::app_config_dir() / "metadata.json";
}

namespace {

QuirenMetaStore::Entries entries_from_json(const Json& doc) {
  if (!doc.is_object()) decode::invalid_type(doc, "a map");
  QuirenMetaStore::Entries out;
  out.reserve(doc.size());
  // A record that fails to decode throws out of the loop, so the records read before it are
  // dropped too.
  for (auto& [path, value] : doc.items()) out.emplace_back(path, quiren_meta_from_json(value));
  return out;
}

}  // namespace

std::optional<QuirenMetaStore::Entries> QuirenMetaStore::parse(std::string_view text) {
  return stored_file::parse_as<DecodeError>(text, entries_from_json);
}

QuirenMetaStore QuirenMetaStore::load(std::filesystem::path file) {
  QuirenMetaStore store;
  store.file_ = std::move(file);
  auto loaded = stored_file::load<DecodeError>(store.file_, entries_from_json);
  store.damaged_on_disk_ = loaded.damaged;
  // The empty store returned here already has its path and damage flag, which a later save needs.
  if (!loaded.value) return store;
  store.entries_ = std::move(*loaded.value);
  for (std::size_t i = 0; i < store.entries_.size(); ++i) store.index_.emplace(store.entries_[i].first, i);
  return store;
}

const QuirenMeta* QuirenMetaStore::find(const std::string& path) const {
  auto it = index_.find(path);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

QuirenMeta& QuirenMetaStore::entry(const std::string& path) {
  // The position offered is the one an appended record will get; for a known path it is ignored.
  // The returned reference points into the vector, so it must not be kept across another insertion
  // or removal.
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

bool QuirenMetaStore::forget(const std::string& path) {
  auto it = index_.find(path);
  if (it == index_.end()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Erasing moves every later record down by one, so their stored positions are stale: after
  // removing position 0 of three, records 1 and 2 sit at 0 and 1.
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
  return true;
}

std::vector<LibraryEntry> QuirenMetaStore::recent(std::uint32_t limit) const {
  std::vector<const std::pair<std::string, QuirenMeta>*> opened;
  for (const auto& e : entries_)
    if (e.second.last_opened) opened.push_back(&e);
  // Timestamps of our one shape sort as text in time order.
  std::stable_sort(opened.begin(), opened.end(),
                   [](const auto* a, const auto* b) { return *a->second.last_opened > *b->second.last_opened; });
  // Cutting after the sort drops the oldest openings; a limit of 0 gives an empty list.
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
// metadata.json.bak before the first save replaces it. Until it can be moved aside nothing is
// written over it.
bool QuirenMetaStore::save() {
  if (file_.empty()) return false;
  try {
    stored_file::save(file_, serialize(), damaged_on_disk_, "library");
  } catch (const stored_file::SaveError& e) {
    // Only a failure to set the damaged file aside is printed, and once per store, since each
    // further save may fail the same way.
    if (e.step() == stored_file::Step::keep_damaged && !reported_keep_failure_) {
      std::fprintf(stderr, "Failed to keep unreadable library file %s: %s\n", file_.c_str(), e.what());
      reported_keep_failure_ = true;
    }
    return false;
  }
  return true;
}

}  // namespace quiren
