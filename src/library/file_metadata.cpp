#include "library/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>

#include "util/time.h"

namespace quiren {

Json to_json(const FileMetadata& m) {
  auto opt = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
  Json j = Json::object();
  j["size_bytes"] = m.size_bytes;
  j["created"] = opt(m.created);
  j["modified"] = opt(m.modified);
  j["system_tags"] = m.system_tags;
  j["last_opened"] = opt(m.last_opened);
  j["open_count"] = m.open_count;
  j["quiren_tags"] = m.quiren_tags;
  return j;
}

FileMetadata read_file_metadata(const std::string& path) {
  FileMetadata m;
  // A path with a NUL byte would be cut short by the system call and name another file.
  if (path.empty() || path.find('\0') != std::string::npos) return m;
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0)
    return m;
  constexpr auto kTop = std::numeric_limits<std::uint32_t>::max();
  if (sx.stx_mask & STATX_SIZE) m.size_bytes = sx.stx_size > kTop ? kTop : static_cast<std::uint32_t>(sx.stx_size);
  // Times are truncated to whole seconds; tv_sec already floors towards the past.
  if (sx.stx_mask & STATX_MTIME) m.modified = time::rfc3339_seconds(sx.stx_mtime.tv_sec);
  if (sx.stx_mask & STATX_BTIME) m.created = time::rfc3339_seconds(sx.stx_btime.tv_sec);
  return m;
}

void add_library_facts(FileMetadata& m, const QuirenMeta* record) {
  if (!record) return;
  m.last_opened = record->last_opened;
  m.open_count = record->open_count;
  m.quiren_tags = record->tags;
}

}  // namespace quiren
