#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/library_entry.h"
#include "library/quiren_meta.h"

namespace quiren {

// The library: one QuirenMeta per document path, kept whole in memory and written back to
// metadata.json in full after every change. Paths are exact keys (never normalised).
// Records keep the order in which their paths entered the library, so listings that have no
// order of their own (the pinned list) come out the same on every run.
class QuirenMetaStore {
 public:
  using Entries = std::vector<std::pair<std::string, QuirenMeta>>;

  // An in-memory library with no file behind it; saving it writes nothing.
  QuirenMetaStore() = default;

  // Loads forgivingly: a missing, unreadable or damaged file gives an empty library and
  // never an error. A file that exists but cannot be used is kept aside by the first save.
  static QuirenMetaStore load(std::filesystem::path file);
  // metadata.json in the application's configuration folder.
  static std::filesystem::path default_file();

  // The records of a metadata.json text, in file order; nothing when any part is unusable.
  static std::optional<Entries> parse(std::string_view text);

  const std::filesystem::path& file() const { return file_; }
  const Entries& entries() const { return entries_; }

  // The record for a path, by exact key, without creating one.
  const QuirenMeta* find(const std::string& path) const;

  // Counts one more opening (saturating at the counter's top) and stamps `timestamp`.
  void record_open(const std::string& path, std::string timestamp);
  // Flips the pin; a path never seen before is pinned without becoming recent.
  bool toggle_pin(const std::string& path);

  // Drops a path's record (recent and pinned alike); false when there was none. For a document
  // that is gone from disk, which the reader asks to remove from the library.
  bool forget(const std::string& path);
  // Opened records, newest first by their timestamp text; ties keep library order.
  std::vector<LibraryEntry> recent(std::uint32_t limit) const;
  // Pinned records in library order.
  std::vector<LibraryEntry> pinned() const;

  // The whole library as metadata.json text.
  std::string serialize() const;

  // Creates the folder and replaces the file atomically. Returns false on any failure,
  // which callers may ignore: the change stays in memory and reaches the disk with the next
  // save that succeeds.
  bool save();

 private:
  QuirenMeta& entry(const std::string& path);

  std::filesystem::path file_;
  Entries entries_;
  std::unordered_map<std::string, std::size_t> index_;
  // The file on disk exists but could not be read: move it aside before writing over it.
  bool damaged_on_disk_ = false;
  bool reported_keep_failure_ = false;
};

}  // namespace quiren
