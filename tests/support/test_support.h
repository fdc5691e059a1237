#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace quiren::testing {

// A fresh folder under the system temp folder, removed with everything in it at scope end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Writes a file (creating parent folders) and returns its path.
  std::filesystem::path write(std::string_view relative, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

struct CmdResult {
  int exit_code;
  std::string out;
  std::string err;
};
// Runs the built quiren-cmd with the given arguments (no shell involved).
CmdResult run_cmd(const std::string& name, const std::string& args_json = "");

std::string read_text(const std::filesystem::path& p);

}  // namespace quiren::testing
