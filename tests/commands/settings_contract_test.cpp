/*
 * Checks that a settings record sent through the command table is validated, kept in memory, saved
 * to disk and applied to folder watching and scanning, then that revealing a document and asking
 * for the home folder answer correctly. Most tests build a FreshCore, parse the default record,
 * edit it, send it back whole with update_settings, and compare what get_settings, the stored file
 * or the watcher then shows. Replies are mostly compared as exact text, so member order, number
 * form and error wording all count. The last two tests go through run_cmd under a changed
 * environment instead of a FreshCore.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "config/store.h"
#include "support/test_support.h"

using namespace quiren;
// The shared fixtures: FreshHome, FreshCore, TempDir, ScopedEnv, read_text, run_cmd.
using namespace quiren::testing;

namespace {

// The expected reply byte for byte, and also the base record the tests edit. Adding, moving or
// renaming a setting, or changing a default, means changing this text too.
const char* kDefaultWire =
    R"({"directories":[],"defaults":{"enabled_formats":["plaintext","markdown","csv","json","yaml","fountain",)"
    R"("ini","code"]},"appearance":{"theme":"parchment","font":"serif","font_size":18,"vibrancy":true,)"
    R"("board_opacity":0.8,"board_follows":"theme","quick_selector_themes":[]},"layout":{"left_sidebar_width":240,)"
    R"("right_sidebar_width":260,"island_position":"Bottom","left_sidebar_visible":true,"right_sidebar_visible":true,)"
    R"("bottom_bar_height":36,"sheet_radius":10,"sidebar_footer_height":180},"onboarded":false,)"
    R"("load_remote_images":false})";

TEST(SettingsCommands, FirstLaunchAnswersDefaultsAndFirstUpdateCreatesTheFile) {
  FreshCore f;
  Reply r = f.call("get_settings", Json{{"path", "/ignored"}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.json(), kDefaultWire);
  // Reading the settings must not create the file; only the update below does.
  EXPECT_FALSE(std::filesystem::exists(f.home.config_file()));

  Json next = Json::parse(kDefaultWire);
  next["onboarded"] = true;
  // A null enabled_formats has to survive the round trip as null, while the unknown member x is
  // dropped.
  next["directories"] = Json::array({{{"path", "/home/ana/Notes"}, {"enabled_formats", nullptr}, {"x", 1}}});
  // One member missing inside a section is filled from the defaults; a whole missing section is
  // refused, as the next test shows.
  next["layout"].erase("sheet_radius");
  r = f.call("update_settings", Json{{"newConfig", next}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.json(), "null");
  Json stored = Json::parse(f.call("get_settings").json());
  // The left-out member is back at its default and in its place; the unknown one is gone.
  EXPECT_EQ(stored["layout"].dump(), Json::parse(kDefaultWire)["layout"].dump());
  EXPECT_EQ(stored["directories"].dump(), R"([{"path":"/home/ana/Notes","enabled_formats":null}])");
  EXPECT_EQ(read_text(f.home.config_file()), json_out::stored(stored));

  // A later start reads what was saved.
  auto again = load_app_state();
  // The same command runs against a second state loaded from disk, so the answer cannot come from
  // the memory of the first one.
  EXPECT_EQ(f.table.call("get_settings", Json(), *again).json(), stored.dump());
}

TEST(SettingsCommands, RejectedRecordChangesNothing) {
  FreshCore f;
  struct Case {
    std::function<void(Json&)> change;
    std::string message;
  };
  const std::string prefix = "invalid args `newConfig` for command `update_settings`: ";
  // One case each for a missing section, a name outside the allowed set and a number out of range:
  // 70000 is above 65535, the largest u16.
  std::vector<Case> cases = {
      {[](Json& j) { j.erase("layout"); }, prefix + "missing field `layout`"},
      {[](Json& j) { j["layout"]["island_position"] = "Left"; },
       prefix + "unknown variant `Left`, expected `Top` or `Bottom`"},
      {[](Json& j) { j["appearance"]["font_size"] = 70000; }, prefix + "invalid value: integer `70000`, expected u16"},
  };
  for (const auto& c : cases) {
    Json bad = Json::parse(kDefaultWire);
    // A valid change travels with the faulty one, so a record applied in part would show up in the
    // final get_settings.
    bad["onboarded"] = true;
    c.change(bad);
    EXPECT_EQ(f.call("update_settings", Json{{"newConfig", bad}}).message(), c.message);
  }
  EXPECT_EQ(f.call("update_settings", Json::object()).message(),
            prefix + "command update_settings missing required key newConfig");
  EXPECT_FALSE(std::filesystem::exists(f.home.config_file()));
  EXPECT_EQ(f.call("get_settings").json(), kDefaultWire);
}

TEST(SettingsCommands, FailedSaveStillReplacesTheRecordInMemory) {
  FreshCore f;
  std::filesystem::create_directories(f.home.config_dir());
  // A plain file now stands where the save needs a folder, so creating that folder fails with
  // error 17. The temporary stream closes at the end of this statement, so the file is in place
  // before the update.
  std::ofstream(f.home.app_dir()) << "in the way";
  Json next = Json::parse(kDefaultWire);
  next["appearance"]["theme"] = "ink";
  EXPECT_EQ(f.call("update_settings", Json{{"newConfig", next}}).message(),
            "Failed to create config dir: File exists (os error 17)");
  // The command reports the failure, yet the running state already answers with the new theme;
  // load_config below still gets the defaults, as nothing reached the disk.
  EXPECT_EQ(f.call("get_settings").json(), next.dump());
  EXPECT_EQ(load_config(), default_config());
}

TEST(SettingsCommands, DamagedFileFoundAtStartIsKeptByTheFirstUpdateOnly) {
  FreshCore f;
  // Cut off after the comma, so it does not parse as JSON.
  const std::string damaged = R"({"directories": [{"path": "/my/only/copy"}],)";
  f.home.write("cfg/quiren2/config.json", damaged);
  // The fixture's state existed before the damaged file was written; the file has to be met by a
  // fresh start.
  f.restart();
  EXPECT_EQ(f.call("get_settings").json(), kDefaultWire);

  Json next = Json::parse(kDefaultWire);
  next["onboarded"] = true;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(f.call("update_settings", Json{{"newConfig", next}}).ok());
  // The second save differs from the first, and by now the file on disk is valid. A backup taken
  // again would replace the damaged text with that valid record.
  next["appearance"]["theme"] = "ink";
  ASSERT_TRUE(f.call("update_settings", Json{{"newConfig", next}}).ok());
  std::string err = ::testing::internal::GetCapturedStderr();
  const auto backup = f.home.config_file().string() + ".bak";
  EXPECT_EQ(read_text(backup), damaged) << "the second update did not overwrite the backup";
  // Comparing the whole captured output also proves that the second update printed nothing.
  EXPECT_EQ(err, "Kept the unreadable configuration file as " + backup + "\n");
  EXPECT_EQ(read_text(f.home.config_file()), json_out::stored(next));
}

TEST(SettingsCommands, SetVibrancyAnswersNullAndTouchesNoSettings) {
  struct Window : WindowEffects {
    std::vector<bool> calls;
    void set_vibrancy(bool enabled) override { calls.push_back(enabled); }
  };
  FreshCore f;
  EXPECT_EQ(f.call("set_vibrancy", Json{{"enabled", true}}).json(), "null");  // no window: nothing to do
  Window window;
  f.state->window_effects = &window;
  EXPECT_EQ(f.call("set_vibrancy", Json{{"enabled", false}}).json(), "null");
  // Exactly one entry: the call made before the window was attached is not replayed to it.
  EXPECT_EQ(window.calls, std::vector<bool>{false});
  EXPECT_EQ(f.call("set_vibrancy").message(),
            "invalid args `enabled` for command `set_vibrancy`: command set_vibrancy missing required key enabled");
  EXPECT_EQ(f.call("set_vibrancy", Json{{"enabled", "yes"}}).message(),
            "invalid args `enabled` for command `set_vibrancy`: invalid type: string \"yes\", expected a boolean");
  EXPECT_FALSE(std::filesystem::exists(f.home.config_file()));
}

// Collects event payloads as dumped text under a mutex, so that a test can wait for events sent
// from another thread.
class Sink : public EventSink {
 public:
  void emit(const std::string&, const Json& payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(payload.dump());
    cv_.notify_all();
  }
  bool wait_for(const std::string& payload) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before the first wait, so an event that came before this call still
    // counts. After 20 seconds without a match the result is false, which fails the test rather
    // than hanging it.
    return cv_.wait_for(lock, std::chrono::seconds(20),
                        [&] { return std::find(seen_.begin(), seen_.end(), payload) != seen_.end(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> seen_;
};

TEST(SettingsCommands, FoldersAddedThroughSettingsAreWatchedAtOnce) {
  FreshCore f;
  TempDir workspace;
  Sink sink;
  f.state->events = &sink;
  start_workspace_watching(*f.state);  // first launch: nothing to watch yet
  EXPECT_FALSE(f.state->watch.running());

  Json next = Json::parse(kDefaultWire);
  next["directories"] = Json::array({{{"path", workspace.path().string()}, {"enabled_formats", nullptr}}});
  // The watch must be in place by the time this reply arrives, because the file is written right
  // after it and its creation would otherwise be missed.
  ASSERT_TRUE(f.call("update_settings", Json{{"newConfig", next}}).ok());
  EXPECT_TRUE(f.state->watch.running());
  workspace.write("new.md", "x");
  // Matching is on dumped text, so the payload must hold exactly these members in this order.
  EXPECT_TRUE(sink.wait_for(Json{{"kind", "Created"}, {"path", workspace.path().string() + "/new.md"}}.dump()));

  next["directories"] = Json::array();
  ASSERT_TRUE(f.call("update_settings", Json{{"newConfig", next}}).ok());
  EXPECT_TRUE(f.state->watch.watched_folders().empty());
  // The sink is declared after the fixture and destroyed before it, so the state must let go of
  // the pointer first.
  f.state->events = nullptr;
}

TEST(TreeCommand, ScansWithTheFolderFilterFromSettings) {
  FreshCore f;
  TempDir docs;
  docs.write("a.md", "# A");
  docs.write("b.csv", "x,y");
  std::string path = docs.path().string();
  Reply r = f.call("scan_directory", Json{{"path", path}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(Json::parse(r.json()).size(), 2u);

  Json next = Json::parse(kDefaultWire);
  // The folder is stored with a trailing slash but scanned without one; the filter must still be
  // found, leaving b.csv and dropping a.md.
  next["directories"] = Json::array({{{"path", path + "/"}, {"enabled_formats", {"csv"}}}});
  ASSERT_TRUE(f.call("update_settings", Json{{"newConfig", next}}).ok());
  r = f.call("scan_directory", Json{{"path", path}});
  EXPECT_EQ(r.json(), R"([{"name":"b.csv","path":")" + path +
                          R"(/b.csv","is_dir":false,"children":[],"format_id":"csv","preview":"x,y"}])");

  EXPECT_EQ(f.call("scan_directory", Json{{"path", path + "/missing"}}).message(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(f.call("scan_directory", Json::object()).message(),
            "invalid args `path` for command `scan_directory`: command scan_directory missing required key path");
  // An I/O failure is an ordinary error reply: the settings lock is not poisoned by it.
  EXPECT_TRUE(f.call("get_settings").ok());
}

TEST(ShellCommands, RevealFallsBackToXdgOpenOnTheParentFolder) {
  TempDir bin;
  auto record = bin / "args";
  auto script =
      bin.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.string() + ".tmp\"\n/bin/mv \"" +
                                record.string() + ".tmp\" \"" + record.string() + "\"\n");
  ::chmod(script.c_str(), 0755);
  ScopedEnv path("PATH", bin.path().string());
  // No session bus: the file manager cannot be asked directly.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bin / "no-bus").string());
  TempDir docs;
  auto document = docs.write("a b/read me.md", "# Notes\n");
  auto r = quiren::testing::run_cmd("reveal_in_finder", nlohmann::json{{"path", document.string()}}.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
  // The opener may still be running after the command has returned, so poll for up to 400 × 50 ms,
  // or 20 seconds.
  for (int i = 0; i < 400 && !std::filesystem::exists(record); ++i) ::usleep(50000);
  // A count of 1 shows that the folder name with a space arrived as a single argument, and that
  // the parent folder was passed, not the document.
  EXPECT_EQ(read_text(record), "1\n" + (docs / "a b").string() + "\n");

  // With an empty folder as PATH there is no opener to find, so the command has to fail.
  TempDir empty;
  ScopedEnv nothing("PATH", empty.path().string());
  r = quiren::testing::run_cmd("reveal_in_finder", nlohmann::json{{"path", document.string()}}.dump());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("Failed to reveal in Explorer: ", 0), 0u) << r.err;
}

TEST(ShellCommands, HomeDirAnswersTheProcessHome) {
  TempDir home;
  {
    ScopedEnv env("HOME", home.path().string());
    auto r = quiren::testing::run_cmd("get_home_dir", "{}");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out), (nlohmann::json{{"path", home.path().string()}}));
  }
  // No home: the answer says so, and the stored files go where XDG says.
  ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "config").string());
  // An empty HOME counts as having none: the command still succeeds and answers an empty path.
  ScopedEnv unset("HOME", "");
  auto r = quiren::testing::run_cmd("get_home_dir", "{}");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["path"], "");
}

}  // namespace
