#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "config/store.h"
#include "support/test_support.h"
#include "util/error.h"

using namespace quiren;
using quiren::testing::read_text;
using quiren::testing::ScopedEnv;
using quiren::testing::TempDir;

namespace {

// A configuration folder of our own for each test.
struct ConfigHome {
  TempDir dir;
  ScopedEnv home{"HOME", dir.path().string()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", (dir / "cfg").string()};
  std::filesystem::path file() const { return dir / "cfg" / "quiren2" / "config.json"; }
};

QuirenConfig sample() {
  QuirenConfig c = default_config();
  c.directories.push_back(DirectoryConfig{"/home/ana/Dokumente/Drehbücher", std::vector<std::string>{"fountain"}});
  c.appearance.theme = "ink";
  c.onboarded = true;
  return c;
}

TEST(ConfigStore, PathFollowsXdgConfigHomeThenHome) {
  TempDir dir;
  {
    ScopedEnv home("HOME", dir.path().string());
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "x").string());
    EXPECT_EQ(config_path(), dir / "x" / "quiren2" / "config.json");
  }
  ScopedEnv home("HOME", dir.path().string());
  ScopedEnv xdg("XDG_CONFIG_HOME", "");
  EXPECT_EQ(config_path(), dir / ".config" / "quiren2" / "config.json");
}

TEST(ConfigStore, SaveCreatesTheFolderAndLoadReadsItBack) {
  ConfigHome home;
  EXPECT_EQ(load_config(), default_config());
  EXPECT_FALSE(std::filesystem::exists(home.file()));
  save_config(sample());
  std::string text = read_text(home.file());
  EXPECT_EQ(text, stored_config_text(sample()));
  EXPECT_EQ(text.substr(0, 2), "{\n");
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("Drehbücher"), std::string::npos);  // written as is, not escaped
  EXPECT_EQ(load_config(), sample());
}

TEST(ConfigStore, UnusableFilesLoadAsDefaultsAndStayUntouched) {
  ConfigHome home;
  std::string valid = stored_config_text(sample());
  Json partial = Json::parse(valid);
  partial.erase("layout");
  std::vector<std::pair<const char*, std::string>> cases = {
      {"empty object", "{}"},
      {"no layout", partial.dump()},
      {"not JSON", "{\"directories\": ["},
      {"byte-order mark", "\xEF\xBB\xBF" + valid},
      {"not UTF-8", valid.substr(0, 20) + "\xFF" + valid.substr(20)},
      {"empty", ""},
      {"deep nesting", std::string(100000, '[')},
  };
  std::filesystem::create_directories(home.file().parent_path());
  for (const auto& [what, text] : cases) {
    std::ofstream(home.file(), std::ios::binary) << text;
    EXPECT_EQ(load_config(), default_config()) << what;
    EXPECT_EQ(read_text(home.file()), text) << what;
  }
  // Any layout of valid JSON reads.
  std::ofstream(home.file(), std::ios::binary) << Json(sample()).dump();
  EXPECT_EQ(load_config(), sample());
}

TEST(ConfigStore, DamagedFileIsKeptAsBackupByTheFirstSave) {
  ConfigHome home;
  std::filesystem::create_directories(home.file().parent_path());
  std::ofstream(home.file(), std::ios::binary) << "{\"directories\": [ {\"path\": \"/my/only/copy\"";
  ::testing::internal::CaptureStderr();
  save_config(sample());
  std::string err = ::testing::internal::GetCapturedStderr();
  auto backup = home.file().string() + ".bak";
  EXPECT_EQ(read_text(backup), "{\"directories\": [ {\"path\": \"/my/only/copy\"");
  EXPECT_EQ(load_config(), sample());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find(backup), std::string::npos) << err;

  // A readable file is simply replaced: the backup stays the damaged one.
  ::testing::internal::CaptureStderr();
  save_config(default_config());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_text(backup), "{\"directories\": [ {\"path\": \"/my/only/copy\"");
  EXPECT_EQ(load_config(), default_config());
}

TEST(ConfigStore, SaveFailuresNameTheirStep) {
  ConfigHome home;
  std::filesystem::create_directories(home.file().parent_path().parent_path());
  std::ofstream(home.file().parent_path(), std::ios::binary) << "a plain file where the folder belongs";
  try {
    save_config(sample());
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to create config dir: File exists (os error 17)");
  }
  EXPECT_EQ(load_config(), default_config());

  if (::geteuid() == 0) return;  // root writes anywhere
  std::filesystem::remove(home.file().parent_path());
  save_config(default_config());
  std::filesystem::permissions(home.file().parent_path(), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
  try {
    save_config(sample());
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to write config: Permission denied (os error 13)");
  }
  std::filesystem::permissions(home.file().parent_path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(load_config(), default_config());
}

// A process that saves over and over is killed at random moments; whatever it leaves behind
// must read back whole as one of the records it was writing.
TEST(ConfigStore, KilledWhileSavingLeavesAWholeFile) {
  ConfigHome home;
  QuirenConfig a = sample();
  QuirenConfig b = default_config();
  b.directories.assign(200, DirectoryConfig{std::string(300, 'x'), std::nullopt});
  save_config(a);
  std::mt19937 rng(12345);
  for (int round = 0; round < 15; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0;; ++i) {
        try {
          save_config(i % 2 ? a : b);
        } catch (...) {
          ::_exit(3);
        }
      }
    }
    ::usleep(1000 + rng() % 20000);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own";
    auto stored = parse_stored_config(read_text(home.file()));
    ASSERT_TRUE(stored.has_value()) << "round " << round;
    EXPECT_TRUE(*stored == a || *stored == b);
  }
}

}  // namespace
