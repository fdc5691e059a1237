#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quiren::fs {

// A failed file-system operation, described as the operating system words it:
// "No such file or directory (os error 2)".
class IoError : public std::runtime_error {
 public:
  IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// "{strerror} (os error {code})".
std::string os_error_message(int code);
[[noreturn]] void throw_errno(int code);

// Reads a whole file. Directories and other non-regular files fail as the OS reports them.
std::string read_file(const std::filesystem::path& path);

// Writes `data` to a temporary file in the same folder, flushes it to disk, then renames it
// over `path`. Readers see either the old or the new content, never a partial file.
void write_file_atomic(const std::filesystem::path& path, std::string_view data);

// Plain in-place write (create or truncate), for files that are ours to create once.
void write_file(const std::filesystem::path& path, std::string_view data);

}  // namespace quiren::fs
