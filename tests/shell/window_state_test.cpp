/*
 * Checks how window positions and sizes are kept between runs. format_window_states and
 * parse_window_states turn a map of named windows into JSON and back, and save_window_states and
 * load_window_states do the same through a file under the config folder. Reading is forgiving: a
 * missing file or damaged text gives an empty map, and a bad record costs only that window.
 */
#include "shell/common/window_state.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/fs.h"

using namespace quiren;
namespace {

TEST(WindowStateFile, WritesMembersInOrderAndReadsThemBack) {
  WindowStates states;
  // Filled by position, in the order the members are written below. The negative x must survive,
  // as windows can sit left of the main screen.
  states["main"] = WindowState{2400, 1600, -20, 35, 100, 120, true, true, true, false};
  std::string text = format_window_states(states);
  EXPECT_EQ(text,
            "{\n  \"main\": {\n    \"width\": 2400,\n    \"height\": 1600,\n    \"x\": -20,\n    \"y\": 35,\n"
            "    \"prev_x\": 100,\n    \"prev_y\": 120,\n    \"maximized\": true,\n    \"visible\": true,\n"
            "    \"decorated\": true,\n    \"fullscreen\": false\n  }\n}");
  EXPECT_EQ(parse_window_states(text), states);
}

TEST(WindowStateFile, DamagedOrIncompleteRecordsAreLeftOut) {
  // One sound record; the damaged ones below mostly change a single member of it.
  const char* full = R"({"width":800,"height":600,"x":1,"y":2,"prev_x":3,"prev_y":4,"maximized":false,)"
                     R"("visible":true,"decorated":true,"fullscreen":false})";
  struct Case {
    std::string text;
    std::size_t windows;
  };
  // Numbers must be whole and fit their field: -1 and 800.5 are refused as widths, and 99999999999
  // is beyond 32 bits. In the last row the window with the value 7 is dropped while its sound
  // neighbour stays.
  const Case cases[] = {
      {std::string("{\"main\":") + full + "}", 1},
      {"", 0},
      {"{\"main\":", 0},
      {"[]", 0},
      {R"({"main":{"width":800}})", 0},
      {R"({"main":{"width":-1,"height":600,"x":1,"y":2,"prev_x":3,"prev_y":4,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
       0},
      {R"({"main":{"width":800,"height":600,"x":99999999999,"y":2,"prev_x":3,"prev_y":4,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
       0},
      {R"({"main":{"width":800.5,"height":600,"x":1,"y":2,"prev_x":3,"prev_y":4,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
       0},
      {R"({"main":{"width":800,"height":600,"x":1,"y":2,"prev_x":3,"prev_y":4,"maximized":"no","visible":true,"decorated":true,"fullscreen":false}})",
       0},
      {std::string("{\"broken\":7,\"main\":") + full + "}", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_window_states(c.text).size(), c.windows) << c.text;
}

TEST(WindowStateFile, LivesUnderTheIdentifierFolderAndIsReplacedWhole) {
  // Must come before window_state_path(), whose result lies under this home's config folder.
  quiren::testing::FreshHome home;
  auto path = window_state_path();
  EXPECT_EQ(path, home.config_dir() / "app.vezk.quiren2" / ".window-state.json");

  EXPECT_TRUE(load_window_states(path).empty());  // first launch: no file
  WindowStates states;
  states["main"] = WindowState{1200, 800, 10, 20, 10, 20, false, true, true, false};
  save_window_states(path, states);  // creates the folder
  EXPECT_EQ(load_window_states(path), states);

  states["main"].width = 1000;
  save_window_states(path, states);
  EXPECT_EQ(load_window_states(path).at("main").width, 1000u);
  // Nothing else is left beside it (no temporary files).
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
