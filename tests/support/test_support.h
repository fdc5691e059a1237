#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "commands/all_commands.h"
#include "commands/app_state.h"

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

// A fresh user for the scope: HOME is a new temp folder and XDG_CONFIG_HOME its "cfg" folder,
// so nothing reads or writes the real user's files. quiren-cmd started meanwhile inherits both.
class FreshHome {
 public:
  FreshHome();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
  std::filesystem::path write(std::string_view relative, std::string_view content) const {
    return dir_.write(relative, content);
  }
  // XDG_CONFIG_HOME.
  std::filesystem::path config_dir() const { return dir_ / "cfg"; }
  // Where the program keeps its own files.
  std::filesystem::path app_dir() const { return config_dir() / "quiren2"; }
  std::filesystem::path config_file() const { return app_dir() / "config.json"; }
  std::filesystem::path themes_file() const { return app_dir() / "themes.json"; }
  std::filesystem::path metadata_file() const { return app_dir() / "metadata.json"; }

 private:
  TempDir dir_;
  ScopedEnv home_env_;
  ScopedEnv config_env_;
};

// A fresh user and a core started for them the way every host starts it.
struct FreshCore {
  FreshHome home;
  std::unique_ptr<AppState> state = load_app_state();
  CommandTable table = build_command_table();

  // A new start that reads what the last one left on disk.
  void restart() { state = load_app_state(); }
  // Through the text form, as every host hands calls over; a null `args` sends no argument
  // text at all.
  Reply call(const std::string& name, const Json& args = Json()) {
    return table.call_text(name, args.is_null() ? "" : args.dump(), *state);
  }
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
