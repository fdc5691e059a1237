/*
 * Gives tests a disposable folder, environment variables that revert at scope end, and a way to
 * run the built command as a child process. FreshHome combines the first two, and relies on member
 * order: the folder exists before the variables point into it, and they are restored before it is
 * removed. run_cmd uses a folder of its own to collect what the child prints.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "support/paths.h"

extern char** environ;

namespace quiren::testing {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  // create_directory returns false for a folder that already exists, so a taken name draws another
  // number; other failures throw and end the loop.
  for (;;) {
    path_ = base / ("quiren-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away its own rights to the folder, which would stop the removal. The
  // error code keeps both calls from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const {
  auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return p;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    // Tells a variable that was set but empty from one that was not set, which must be unset
    // again.
    had_ = true;
    old_ = old;
  }
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

FreshHome::FreshHome()
    : home_env_("HOME", dir_.path().string()), config_env_("XDG_CONFIG_HOME", (dir_ / "cfg").string()) {}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

CmdResult run_cmd(const std::string& name, const std::string& args_json) {
  TempDir io;
  auto out_path = io / "out";
  auto err_path = io / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With files instead of pipes, a child that prints a lot cannot block on a full pipe while
  // waitpid waits for it.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv_s{cmd_path(), name};
  if (!args_json.empty()) argv_s.push_back(args_json);
  std::vector<char*> argv;
  // The pointers refer into argv_s, so it must not grow after this.
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv_s[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {-1, "", "spawn failed"};
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and reports -1, as a failed spawn does.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out_path), read_text(err_path)};
}

}  // namespace quiren::testing
