#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "util/fs.h"
#include "util/json_out.h"

// The one way the program keeps a JSON file of its own (configuration, themes, library,
// sidecars, window places): read -> UTF-8 -> no byte-order mark -> JSON -> decode or give up,
// and on saving create the folders -> keep a damaged file as "<name>.bak" -> replace atomically.
// Every store words its own error messages around the step that failed.
namespace quiren::stored_file {

// The JSON of a stored file's text, or nothing when the text is not UTF-8, not JSON, or starts
// with a byte-order mark: the JSON reader would skip one, but we never write it, so a file that
// carries one was written by someone else and counts as unreadable.
std::optional<Json> parse(std::string_view text);

// The record in a stored file's text: `decode` turns the JSON into it and throws `Rejection`
// for a value of the wrong shape. Nothing when any step gives up.
template <typename Rejection, typename Decode>
auto parse_as(std::string_view text, Decode&& decode)
    -> std::optional<std::decay_t<std::invoke_result_t<Decode, const Json&>>> {
  std::optional<Json> json = parse(text);
  if (!json) return std::nullopt;
  try {
    return std::forward<Decode>(decode)(*json);
  } catch (const Rejection&) {
    return std::nullopt;
  }
}

// The file's text, or nothing when it cannot be read. `damaged` is set when something is there
// that cannot be read (a folder, a file without read permission); a missing file, or a path that
// runs through a plain file, is an ordinary first run and leaves it false.
std::optional<std::string> read(const std::filesystem::path& file, bool& damaged);

template <typename T>
struct Loaded {
  std::optional<T> value;  // the record, when the file was there and usable
  bool damaged = false;    // something is there that does not read as the record
};

// Reads and decodes a stored file. Never fails, writes nothing and reports nothing.
template <typename Rejection, typename Decode>
auto load(const std::filesystem::path& file, Decode&& decode)
    -> Loaded<std::decay_t<std::invoke_result_t<Decode, const Json&>>> {
  Loaded<std::decay_t<std::invoke_result_t<Decode, const Json&>>> out;
  std::optional<std::string> text = read(file, out.damaged);
  if (!text) return out;
  out.value = parse_as<Rejection>(*text, std::forward<Decode>(decode));
  out.damaged = !out.value;
  return out;
}

// The step of a save that failed; what() is the operating system's wording of the cause.
enum class Step { create_folder, keep_damaged, write };

class SaveError : public fs::IoError {
 public:
  SaveError(Step step, const fs::IoError& cause) : fs::IoError(cause), step_(step) {}
  Step step() const { return step_; }
  // The message a store gives: `folder_failed` or `write_failed` (keeping a damaged file aside
  // is part of the write) followed by the operating system's wording.
  std::string describe(std::string_view folder_failed, std::string_view write_failed) const {
    return std::string(step_ == Step::create_folder ? folder_failed : write_failed) + what();
  }

 private:
  Step step_;
};

// mkdir -p that reports the operating system's own error: a plain file anywhere on the way is
// "File exists (os error 17)", a read-only parent "Permission denied (os error 13)". New
// folders get the user's umask. Throws fs::IoError.
void create_folders(const std::filesystem::path& dir);

// Creates the file's folder, then replaces the file atomically. Throws SaveError.
void save(const std::filesystem::path& file, std::string_view text);

// As above, but first keeps a damaged file: when `damaged` is set, whatever is at `file` moves
// to "<file>.bak", with one line on stderr naming it ("Kept the unreadable {what} file as ..."),
// and `damaged` is cleared, so one unreadable file is never silently thrown away and is kept
// only once. A file that has gone in the meantime has nothing to keep.
void save(const std::filesystem::path& file, std::string_view text, bool& damaged, std::string_view what);

}  // namespace quiren::stored_file
