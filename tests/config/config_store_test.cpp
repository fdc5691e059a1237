/*
 * Tests the configuration file on disk: where it lives, what loading makes of it and how saving
 * replaces it. An unusable file loads as defaults and stays as it is; load_stored_config also
 * notes the damage in damaged_on_disk. save_config goes by that flag to keep the old file as .bak,
 * then clears it, so the tests carry one StoredConfig from load to save. The last test kills a
 * saving process again and again to check that the file still reads back whole.
 */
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
// The shared fixtures: FreshHome, FreshCore, TempDir, ScopedEnv, read_text, run_cmd.
using namespace quiren::testing;

namespace {

// Differs from the defaults in its folder, theme and onboarded flag, so a load that fell back to
// defaults cannot pass for a successful one.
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
    // Both variables are set here and XDG_CONFIG_HOME takes precedence.
    ScopedEnv home("HOME", dir.path().string());
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "x").string());
    EXPECT_EQ(config_path(), dir / "x" / "quiren2" / "config.json");
  }
  ScopedEnv home("HOME", dir.path().string());
  ScopedEnv xdg("XDG_CONFIG_HOME", "");
  EXPECT_EQ(config_path(), dir / ".config" / "quiren2" / "config.json");
}

TEST(ConfigStore, SaveCreatesTheFolderAndLoadReadsItBack) {
  FreshHome home;
  // A missing file is no error: loading gives the defaults and, as the next line checks, does not
  // create the file.
  EXPECT_EQ(load_config(), default_config());
  EXPECT_FALSE(std::filesystem::exists(home.config_file()));
  save_config(sample());
  std::string text = read_text(home.config_file());
  EXPECT_EQ(text, stored_config_text(sample()));
  EXPECT_EQ(text.substr(0, 2), "{\n");
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("Drehbücher"), std::string::npos);  // written as is, not escaped
  EXPECT_EQ(load_config(), sample());
}

TEST(ConfigStore, UnusableFilesLoadAsDefaultsAndStayUntouched) {
  FreshHome home;
  // Cases built on this text would load as sample() if their damage went unnoticed, which the
  // comparison with the defaults would catch.
  std::string valid = stored_config_text(sample());
  Json partial = Json::parse(valid);
  partial.erase("layout");
  // The last case, 100000 opening brackets, has to end as an ordinary failed load and not exhaust
  // the stack.
  std::vector<std::pair<const char*, std::string>> cases = {
      {"empty object", "{}"},
      {"no layout", partial.dump()},
      {"not JSON", "{\"directories\": ["},
      {"byte-order mark", "\xEF\xBB\xBF" + valid},
      {"not UTF-8", valid.substr(0, 20) + "\xFF" + valid.substr(20)},
      {"empty", ""},
      {"deep nesting", std::string(100000, '[')},
  };
  // An ofstream creates files but no folders, so without this the writes below would silently do
  // nothing.
  std::filesystem::create_directories(home.config_file().parent_path());
  for (const auto& [what, text] : cases) {
    std::ofstream(home.config_file(), std::ios::binary) << text;
    EXPECT_EQ(load_config(), default_config()) << what;
    EXPECT_EQ(read_text(home.config_file()), text) << what;
  }
  // Any layout of valid JSON reads.
  std::ofstream(home.config_file(), std::ios::binary) << Json(sample()).dump();
  EXPECT_EQ(load_config(), sample());
}

TEST(ConfigStore, DamagedFileFoundAtLoadIsKeptAsBackupByTheFirstSave) {
  FreshHome home;
  const std::string damaged = "{\"directories\": [ {\"path\": \"/my/only/copy\"";
  home.write("cfg/quiren2/config.json", damaged);
  StoredConfig stored = load_stored_config();
  EXPECT_EQ(stored.config, default_config());
  EXPECT_TRUE(stored.damaged_on_disk);
  EXPECT_EQ(read_text(home.config_file()), damaged) << "loading changes nothing on disk";

  stored.config = sample();
  ::testing::internal::CaptureStderr();
  // Passes the whole StoredConfig, since the save both reads damaged_on_disk and resets it.
  save_config(stored);
  std::string err = ::testing::internal::GetCapturedStderr();
  auto backup = home.config_file().string() + ".bak";
  EXPECT_EQ(read_text(backup), damaged);
  EXPECT_EQ(load_config(), sample());
  // The user is told exactly once, in a single line that names the backup.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find(backup), std::string::npos) << err;
  EXPECT_FALSE(stored.damaged_on_disk) << "kept once";

  // Later saves simply replace the file: the backup stays the damaged one.
  stored.config = default_config();
  ::testing::internal::CaptureStderr();
  save_config(stored);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_text(backup), damaged);
  EXPECT_EQ(load_config(), default_config());
}

TEST(ConfigStore, SavesJudgeTheFileByWhatTheLoadFound) {
  FreshHome home;
  // A clean start: a save writes without reading the file again, so nothing is kept aside.
  StoredConfig stored = load_stored_config();
  EXPECT_FALSE(stored.damaged_on_disk);
  home.write("cfg/quiren2/config.json", "not JSON");
  save_config(stored);
  EXPECT_FALSE(std::filesystem::exists(home.config_file().string() + ".bak"));
  EXPECT_EQ(load_config(), default_config());

  // A damaged file that is gone by the time of the save leaves nothing to keep.
  home.write("cfg/quiren2/config.json", "[]");
  stored = load_stored_config();
  ASSERT_TRUE(stored.damaged_on_disk);
  std::filesystem::remove(home.config_file());
  save_config(stored);
  EXPECT_FALSE(std::filesystem::exists(home.config_file().string() + ".bak"));
  EXPECT_EQ(load_config(), default_config());

  // Something unreadable in the file's place counts as damaged too.
  std::filesystem::remove(home.config_file());
  // A file cannot be renamed over a folder, so the folder has to move out of the way before the
  // save can succeed.
  std::filesystem::create_directory(home.config_file());
  stored = load_stored_config();
  EXPECT_TRUE(stored.damaged_on_disk);
  save_config(stored);
  EXPECT_TRUE(std::filesystem::is_directory(home.config_file().string() + ".bak"));
  EXPECT_EQ(load_config(), default_config());
}

TEST(ConfigStore, SaveFailuresNameTheirStep) {
  FreshHome home;
  // Creates only the level above the configuration folder, leaving the folder's own name free for
  // the plain file written next.
  std::filesystem::create_directories(home.config_file().parent_path().parent_path());
  std::ofstream(home.config_file().parent_path(), std::ios::binary) << "a plain file where the folder belongs";
  try {
    save_config(sample());
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to create config dir: File exists (os error 17)");
  }
  EXPECT_EQ(load_config(), default_config());

  if (::geteuid() == 0) return;  // root writes anywhere
  std::filesystem::remove(home.config_file().parent_path());
  // Puts a valid default record in place first. The final check can then tell that the failed save
  // of sample() left it alone.
  save_config(default_config());
  // Read and execute without write: the file can still be reached, but nothing can be created in
  // the folder.
  std::filesystem::permissions(home.config_file().parent_path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  try {
    save_config(sample());
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to write config: Permission denied (os error 13)");
  }
  // Gives the rights back so that the temporary folder can be cleared away.
  std::filesystem::permissions(home.config_file().parent_path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(load_config(), default_config());
}

// A process that saves over and over is killed at random moments; whatever it leaves behind
// must read back whole as one of the records it was writing.
TEST(ConfigStore, KilledWhileSavingLeavesAWholeFile) {
  FreshHome home;
  QuirenConfig a = sample();
  QuirenConfig b = default_config();
  // 200 paths of 300 characters make this record more than 60,000 bytes long, which gives a kill a
  // better chance of landing in the middle of a write.
  b.directories.assign(200, DirectoryConfig{std::string(300, 'x'), std::nullopt});
  // A complete file must exist before the first round, as a child may die before its first save is
  // done.
  save_config(a);
  std::mt19937 rng(12345);
  for (int round = 0; round < 15; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child must never leave this loop normally, or a second copy of the test program would
      // carry on; a failed save ends it through _exit.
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
    // A child that ended through _exit(3) was not killed by a signal, so a failing save is caught
    // here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own";
    auto stored = parse_stored_config(read_text(home.config_file()));
    ASSERT_TRUE(stored.has_value()) << "round " << round;
    EXPECT_TRUE(*stored == a || *stored == b);
  }
}

}  // namespace
