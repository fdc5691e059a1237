#include "sidecar/sidecar_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "sidecar/location.h"
#include "util/decode.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace quiren {

namespace {

bool is_folder(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p that reports the operating system's own error: a file in the way of the folder
// is "File exists", a read-only parent is "Permission denied".
void make_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  if (::mkdir(dir.c_str(), 0777) == 0) return;
  int err = errno;
  if (is_folder(dir)) return;
  if (err == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
    make_dirs(dir.parent_path());
    if (::mkdir(dir.c_str(), 0777) == 0) return;
    err = errno;
    if (is_folder(dir)) return;
  }
  fs::throw_errno(err);
}

}  // namespace

std::string serialize_sidecar(const Sidecar& sidecar) { return json_out::stored(to_json(sidecar)); }

std::optional<Sidecar> parse_sidecar(std::string_view text) {
  if (!utf8::is_valid(text)) return std::nullopt;
  // The JSON reader would skip a byte-order mark; we never write one, so it makes the file
  // someone else's and unreadable, like any other stray byte before the value.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  try {
    return sidecar_from_json(doc);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

std::optional<Sidecar> load_sidecar(std::string_view document_path) {
  auto loc = sidecar_location(document_path);
  if (!loc || document_path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string text;
  try {
    text = fs::read_file(loc->file);
  } catch (const fs::IoError&) {
    return std::nullopt;
  }
  return parse_sidecar(text);
}

void save_sidecar(std::string_view document_path, Sidecar sidecar) {
  auto loc = sidecar_location(document_path);
  if (!loc) throw CommandError("Invalid source path");
  try {
    // The system calls would stop at a NUL byte and act on a different, shorter path.
    if (document_path.find('\0') != std::string_view::npos) fs::throw_errno(EINVAL);
    make_dirs(loc->dir);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to create .quiren dir: ") + e.what());
  }
  sidecar.version = 1;
  std::string text;
  try {
    text = serialize_sidecar(sidecar);
  } catch (const Json::exception& e) {
    throw CommandError(std::string("Failed to serialize sidecar: ") + e.what());
  }
  try {
    fs::write_file_atomic(loc->file, text);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to write sidecar: ") + e.what());
  }
}

}  // namespace quiren
