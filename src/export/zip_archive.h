#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quiren {

// A zip archive built in memory with libzip, so the caller can write it out in one atomic step.
class ZipBuilder {
 public:
  ZipBuilder();
  ~ZipBuilder();
  ZipBuilder(const ZipBuilder&) = delete;
  ZipBuilder& operator=(const ZipBuilder&) = delete;

  // Adds one file. `stored` keeps it uncompressed (an ePub's "mimetype" must be). Entries keep
  // the order they are added in. Throws CommandError on a libzip failure.
  void add(std::string_view name, std::string data, bool stored = false);
  // The finished archive's bytes; the builder is spent afterwards.
  std::string finish();

 private:
  struct Impl;
  Impl* impl_;
};

// What an archive may hold before we refuse to unpack it.
struct ZipLimits {
  std::uint64_t max_entries = 10000;
  std::uint64_t max_entry_bytes = 256ull * 1024 * 1024;
  std::uint64_t max_total_bytes = 1024ull * 1024 * 1024;
  // Uncompressed size over compressed size beyond which an entry counts as a zip bomb.
  std::uint64_t max_ratio = 200;
};

struct ZipEntry {
  std::string name;  // as stored, checked to be a safe relative path
  std::string data;
};

// Reads every entry of an archive held in memory, checking each before any is used: names that
// are absolute, hold "..", a backslash, a drive letter or a control character, symbolic links,
// repeated names, and entries over the limits are all refused with CommandError. Folder
// entries ("name/") are skipped. Checksums are verified by libzip as the data is read.
std::vector<ZipEntry> read_zip(std::string_view archive, const ZipLimits& limits = {});

// Whether `name` is a plain relative path inside an archive: non-empty parts separated by "/",
// none of them "." or "..", no backslash, colon or control character, no leading "/".
bool safe_entry_name(std::string_view name);

}  // namespace quiren
