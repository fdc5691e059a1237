#include "util/stored_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "util/utf8.h"

namespace quiren::stored_file {

std::optional<Json> parse(std::string_view text) {
  if (!utf8::is_valid(text)) return std::nullopt;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

std::optional<std::string> read(const std::filesystem::path& file, bool& damaged) {
  damaged = false;
  // A file not written yet is the usual case on a first start and for every short-lived
  // quiren-cmd run with a fresh home; asked first, it costs no exception (the first one thrown
  // in a process is slow: the unwinder reads every library's tables). Should it appear or go
  // meanwhile, the read below still decides.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
  try {
    return fs::read_file(file);
  } catch (const fs::IoError& e) {
    damaged = e.code() != ENOENT && e.code() != ENOTDIR;
    return std::nullopt;
  }
}

void create_folders(const std::filesystem::path& dir) {
  // Component by component from the top, so a plain file anywhere on the way is named as what
  // it is ("File exists") rather than as whatever the first failing call happened to see.
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0777) == 0) continue;
    int err = errno;
    if (err != EEXIST) fs::throw_errno(err);
    struct stat st {};
    if (::stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fs::throw_errno(EEXIST);
  }
}

namespace {

void keep_as_backup(const std::filesystem::path& file, std::string_view what) {
  std::filesystem::path backup = file;
  backup += ".bak";
  if (::rename(file.c_str(), backup.c_str()) != 0) {
    if (errno == ENOENT) return;  // gone in the meantime: nothing left to lose
    fs::throw_errno(errno);
  }
  std::fprintf(stderr, "Kept the unreadable %.*s file as %s\n", static_cast<int>(what.size()), what.data(),
               backup.c_str());
}

template <typename Fn>
void step(Step which, Fn&& fn) {
  try {
    fn();
  } catch (const fs::IoError& e) {
    throw SaveError(which, e);
  }
}

}  // namespace

void save(const std::filesystem::path& file, std::string_view text, bool& damaged, std::string_view what) {
  step(Step::create_folder, [&] { create_folders(file.parent_path()); });
  if (damaged) {
    step(Step::keep_damaged, [&] { keep_as_backup(file, what); });
    damaged = false;
  }
  step(Step::write, [&] { fs::write_file_atomic(file, text); });
  // Saves cut short (a crash, kill -9) leave their temporaries here; this folder's next save
  // clears them.
  fs::remove_stale_temp_files(file.parent_path());
}

void save(const std::filesystem::path& file, std::string_view text) {
  bool nothing_to_keep = false;
  save(file, text, nothing_to_keep, "");
}

}  // namespace quiren::stored_file
