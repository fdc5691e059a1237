/*
 * Follows custom themes from save_custom_themes into the themes file and back out through
 * get_custom_themes. Saving puts members in a fixed order and clears the builtin flag, refuses a
 * faulty list as a whole, and moves a file that does not read as a theme list to a .bak beside it
 * before writing. The tests compare the bytes on disk as well as the replies, since a command can
 * answer correctly and still leave the wrong file behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "config/themes_store.h"
#include "support/test_support.h"

using namespace quiren;
// The shared fixtures: FreshHome, FreshCore, TempDir, ScopedEnv, read_text, run_cmd.
using namespace quiren::testing;

namespace {

// A theme as the page sends it: member order as in the page, an unknown token kept.
Json dusk() {
  // The raw string needs its j delimiter: the rgba value contains a parenthesis followed by a
  // quote, which would end a plain raw string early.
  return Json::parse(R"j({"id":"dusk","name":"Dusk","mode":"dark","builtin":false,)j"
                     R"j("colors":{"content-bg":"#20202a","accent":"rgba(240, 160, 90, 0.9)","x-extra":"red"}})j");
}

}  // namespace

TEST(ThemeCommands, SavedThemesComeBackInOrderAndAsStoredText) {
  FreshCore f;
  EXPECT_EQ(f.call("get_custom_themes").json(), "[]");
  EXPECT_FALSE(std::filesystem::exists(f.home.themes_file()));

  // The members are out of order and builtin is true, so a store that merely echoed its input
  // would fail the comparisons below.
  Json paper = Json::parse(R"({"name":"Paper","id":"parchment-custom","colors":{"content-bg":"#f0e0d0"},)"
                           R"("mode":"light","builtin":true})");
  Json list = Json::array({dusk(), paper});
  Reply r = f.call("save_custom_themes", Json{{"themes", list}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.json(), "null");

  // Members come back in the page's order and a stored theme is always custom.
  Json expected = list;
  expected[1] = Json::parse(R"({"id":"parchment-custom","name":"Paper","mode":"light","builtin":false,)"
                            R"("colors":{"content-bg":"#f0e0d0"}})");
  // Comparing text rather than single members makes member order count.
  EXPECT_EQ(f.call("get_custom_themes").json(), expected.dump());
  EXPECT_EQ(read_text(f.home.themes_file()), json_out::stored(expected));

  // Another process (a restart) reads the same list, and saving an empty list empties it.
  CmdResult again = run_cmd("get_custom_themes");
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(Json::parse(again.out), expected);
  ASSERT_TRUE(f.call("save_custom_themes", Json{{"themes", Json::array()}}).ok());
  EXPECT_EQ(read_text(f.home.themes_file()), "[]");
}

TEST(ThemeCommands, RejectedListsWriteNothing) {
  FreshCore f;
  ASSERT_TRUE(f.call("save_custom_themes", Json{{"themes", Json::array({dusk()})}}).ok());
  const std::string before = read_text(f.home.themes_file());
  const std::string prefix = "invalid args `themes` for command `save_custom_themes`: ";
  struct Case {
    std::function<Json()> themes;
    std::string detail;
  };
  // Turns one edit into a case: the returned function applies it to a new dusk() and wraps the
  // result in a list. It must capture change by value, because the parameter is gone by the time
  // the case runs.
  auto changed = [](std::function<void(Json&)> change) {
    return [change] {
      Json t = dusk();
      change(t);
      return Json::array({t});
    };
  };
  std::vector<Case> cases = {
      {[] { return dusk(); }, "invalid type: map, expected a sequence"},
      {[] { return Json::array({"dusk"}); }, "invalid type: string \"dusk\", expected struct Theme"},
      {changed([](Json& t) { t.erase("id"); }), "missing field `id`"},
      {changed([](Json& t) { t["id"] = ""; }), "invalid value: string \"\", expected a non-empty string"},
      {changed([](Json& t) { t["name"] = 7; }), "invalid type: integer `7`, expected a string"},
      {changed([](Json& t) { t["mode"] = "sepia"; }), "unknown variant `sepia`, expected `dark` or `light`"},
      {changed([](Json& t) { t["builtin"] = "no"; }), "invalid type: string \"no\", expected a boolean"},
      {changed([](Json& t) { t["colors"] = Json::array(); }), "invalid type: sequence, expected a map"},
      {changed([](Json& t) { t["colors"]["accent"] = nullptr; }), "invalid type: null, expected a string"},
      {[] {
         // Each theme is valid alone; only the shared id makes the list fail.
         return Json::array({dusk(), dusk()});
       },
       "duplicate theme id `dusk`"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.call("save_custom_themes", Json{{"themes", c.themes()}}).message(), prefix + c.detail);
  EXPECT_EQ(f.call("save_custom_themes").message(), prefix + "command save_custom_themes missing required key themes");
  // One comparison covers all the calls above, as none of them may have touched the file.
  EXPECT_EQ(read_text(f.home.themes_file()), before);
}

TEST(ThemeCommands, DamagedFileReadsAsEmptyAndIsKeptBesideTheNextSave) {
  FreshCore f;
  // In turn: JSON that breaks off, an object where a list belongs, a byte-order mark before a
  // valid list, and the byte 0xFF, which UTF-8 never contains.
  for (const std::string& damaged : {std::string("[{\"id\": \"half"), std::string("{\"themes\": []}"),
                                     std::string("\xEF\xBB\xBF[]"), std::string("[\"\xFF\"]")}) {
    // Without this, a backup left by the previous round could stand in for one this round failed
    // to make.
    std::filesystem::remove(f.home.themes_file().string() + ".bak");
    std::filesystem::create_directories(f.home.themes_file().parent_path());
    std::ofstream(f.home.themes_file(), std::ios::binary) << damaged;
    EXPECT_EQ(f.call("get_custom_themes").json(), "[]");
    EXPECT_EQ(read_text(f.home.themes_file()), damaged);  // reading leaves it alone

    ASSERT_TRUE(f.call("save_custom_themes", Json{{"themes", Json::array({dusk()})}}).ok());
    EXPECT_EQ(read_text(f.home.themes_file().string() + ".bak"), damaged);
    EXPECT_EQ(f.call("get_custom_themes").json(), Json::array({dusk()}).dump());
  }
  // A readable file is simply replaced: no backup of good data.
  std::filesystem::remove(f.home.themes_file().string() + ".bak");
  ASSERT_TRUE(f.call("save_custom_themes", Json{{"themes", Json::array()}}).ok());
  EXPECT_FALSE(std::filesystem::exists(f.home.themes_file().string() + ".bak"));
}

TEST(ThemeCommands, UnwritableFolderIsReported) {
  FreshCore f;
  std::filesystem::create_directories(f.home.config_dir());
  // A plain file in the folder's place makes creating it fail even for root, which a permission
  // bit would not do.
  std::ofstream(f.home.app_dir()) << "in the way";
  EXPECT_EQ(f.call("save_custom_themes", Json{{"themes", Json::array({dusk()})}}).message(),
            "Failed to create config dir: File exists (os error 17)");
  // Saving reports the obstacle, while reading treats it as having no themes.
  EXPECT_EQ(f.call("get_custom_themes").json(), "[]");
}
