/*
 * Fixes the text form of the configuration record and the rules for decoding it. kDefaultStored is
 * the reference: default_json() parses it, a test edits that copy, and read() sends the result
 * through text into config_from_json. Optional members that are absent take defaults, unknown ones
 * vanish, and a wrong type or a number its type cannot hold raises DecodeError with the wording
 * listed here. Values that merely make no sense are let through and written back.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "config/store.h"
#include "util/decode.h"

using namespace quiren;

namespace {

// Compared byte for byte with stored_config_text, so indentation, member order and the missing
// final newline all count. A changed default has to be changed here as well.
const char* kDefaultStored = R"({
  "directories": [],
  "defaults": {
    "enabled_formats": [
      "plaintext",
      "markdown",
      "csv",
      "json",
      "yaml",
      "fountain",
      "ini",
      "code"
    ]
  },
  "appearance": {
    "theme": "parchment",
    "font": "serif",
    "font_size": 18,
    "vibrancy": true,
    "board_opacity": 0.8,
    "board_follows": "theme",
    "quick_selector_themes": []
  },
  "layout": {
    "left_sidebar_width": 240,
    "right_sidebar_width": 260,
    "island_position": "Bottom",
    "left_sidebar_visible": true,
    "right_sidebar_visible": true,
    "bottom_bar_height": 36,
    "sheet_radius": 10,
    "sidebar_footer_height": 180
  },
  "onboarded": false,
  "load_remote_images": false
})";

Json default_json() {
  return Json::parse(kDefaultStored);
}

// Records arrive as text; reading them back makes numbers the kinds a parser produces.
QuirenConfig read(const Json& j) {
  // A number set from a C++ int is held as signed, for instance, while the same digits parsed from
  // text become unsigned when not negative.
  return config_from_json(Json::parse(j.dump()));
}

// Gives the DecodeError text, or an empty string when reading succeeds, so a case that wrongly
// decodes shows up as a mismatch. Other exceptions pass through and fail the test.
std::string decode_error(const Json& j) {
  try {
    read(j);
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "";
}

TEST(ConfigRecord, DefaultIsWrittenInTheStoredFormExactly) {
  EXPECT_EQ(stored_config_text(default_config()), kDefaultStored);
  // The opposite direction: the stored text must decode to the very record it was written from.
  EXPECT_EQ(config_from_json(default_json()), default_config());
}

TEST(ConfigRecord, OptionalMembersTakeTheirDefaultsWhenAbsent) {
  Json j = default_json();
  // Replaces the whole object, so board_opacity, board_follows and quick_selector_themes are now
  // absent and only the required four members remain.
  j["appearance"] = {{"theme", "ink"}, {"font", "mono"}, {"font_size", 14}, {"vibrancy", false}};
  j["layout"].erase("bottom_bar_height");
  j["layout"].erase("sheet_radius");
  j["layout"].erase("sidebar_footer_height");
  j["layout"]["left_sidebar_width"] = 200;
  j["directories"] = Json::array({{{"path", "/docs"}}});
  QuirenConfig c = read(j);
  // The f suffix matters: the member has single precision, and 0.8f widened to double is not equal
  // to 0.8.
  EXPECT_EQ(c.appearance.board_opacity, 0.8f);
  EXPECT_EQ(c.appearance.board_follows, "theme");
  EXPECT_TRUE(c.appearance.quick_selector_themes.empty());
  EXPECT_EQ(c.layout.bottom_bar_height, 36);
  EXPECT_EQ(c.layout.sheet_radius, 10);
  EXPECT_EQ(c.layout.sidebar_footer_height, 180);
  EXPECT_EQ(c.layout.left_sidebar_width, 200);
  ASSERT_EQ(c.directories.size(), 1u);
  // No list at all is a different state from an empty list, so absence must survive decoding as an
  // empty optional.
  EXPECT_FALSE(c.directories[0].enabled_formats.has_value());
  // Written back in full: every optional member appears, a missing folder list as null.
  Json back = Json(c);
  EXPECT_EQ(back["directories"][0].dump(), R"({"path":"/docs","enabled_formats":null})");
  EXPECT_EQ(back["appearance"].dump(),
            R"({"theme":"ink","font":"mono","font_size":14,"vibrancy":false,"board_opacity":0.8,)"
            R"("board_follows":"theme","quick_selector_themes":[]})");
}

TEST(ConfigRecord, RemoteImagesSettingIsOffUnlessStoredOn) {
  // Files written before the setting existed have no such member; they read as "off".
  Json j = default_json();
  j.erase("load_remote_images");
  EXPECT_FALSE(read(j).load_remote_images);
  EXPECT_FALSE(default_config().load_remote_images);
  j["load_remote_images"] = true;
  QuirenConfig c = read(j);
  EXPECT_TRUE(c.load_remote_images);
  EXPECT_EQ(Json(c)["load_remote_images"], true);
}

TEST(ConfigRecord, ReadingFailsWithSerdeLikeDetail) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string detail;
  };
  std::vector<Case> cases = {
      {"no layout", [](Json& j) { j.erase("layout"); }, "missing field `layout`"},
      {"no onboarded", [](Json& j) { j.erase("onboarded"); }, "missing field `onboarded`"},
      {"no island", [](Json& j) { j["layout"].erase("island_position"); }, "missing field `island_position`"},
      {"no theme", [](Json& j) { j["appearance"].erase("theme"); }, "missing field `theme`"},
      {"no folder path", [](Json& j) { j["directories"] = Json::array({Json::object()}); }, "missing field `path`"},
      {"u16 too big", [](Json& j) { j["layout"]["bottom_bar_height"] = 70000; },
       "invalid value: integer `70000`, expected u16"},
      {"u16 fraction", [](Json& j) { j["layout"]["bottom_bar_height"] = 36.5; },
       "invalid type: floating point `36.5`, expected u16"},
      {"u16 negative", [](Json& j) { j["appearance"]["font_size"] = -1; }, "invalid value: integer `-1`, expected u16"},
      {"island Left", [](Json& j) { j["layout"]["island_position"] = "Left"; },
       "unknown variant `Left`, expected `Top` or `Bottom`"},
      {"island number", [](Json& j) { j["layout"]["island_position"] = 1; },
       "invalid type: integer `1`, expected enum IslandPosition"},
      {"onboarded string", [](Json& j) { j["onboarded"] = "yes"; }, "invalid type: string \"yes\", expected a boolean"},
      {"remote images string", [](Json& j) { j["load_remote_images"] = "yes"; },
       "invalid type: string \"yes\", expected a boolean"},
      {"formats not a list", [](Json& j) { j["defaults"]["enabled_formats"] = "markdown"; },
       "invalid type: string \"markdown\", expected a sequence"},
      {"opacity string", [](Json& j) { j["appearance"]["board_opacity"] = "0.5"; },
       "invalid type: string \"0.5\", expected f32"},
      // Beyond single precision it would turn into infinity, which no JSON file can hold.
      {"opacity overflow", [](Json& j) { j["appearance"]["board_opacity"] = 1e300; },
       "invalid value: floating point `1e+300`, expected f32"},
      {"layout null", [](Json& j) { j["layout"] = nullptr; }, "invalid type: null, expected struct LayoutConfig"},
  };
  for (const auto& c : cases) {
    // Every case starts from a new valid record, which leaves its one edit as the only possible
    // cause of the error.
    Json j = default_json();
    c.change(j);
    EXPECT_EQ(decode_error(j), c.detail) << c.what;
  }
  // With the wrong kind at the top level, the message names the whole record instead of a member.
  EXPECT_EQ(decode_error(Json::array()), "invalid type: sequence, expected struct QuirenConfig");
}

TEST(ConfigRecord, TypesAreCheckedButRangesAreNot) {
  Json j = default_json();
  j["layout"]["sheet_radius"] = 500;
  j["layout"]["bottom_bar_height"] = 0;
  j["layout"]["island_position"] = "Top";
  j["appearance"]["board_follows"] = "moon";
  // An integer is accepted for a floating-point member, unlike the string "0.5" refused above, and
  // 7 passes although it is far from the default of 0.8.
  j["appearance"]["board_opacity"] = 7;
  j["directories"] = Json::array({{{"path", "/a"}, {"enabled_formats", Json::array()}}});
  Json back = Json(read(j));
  EXPECT_EQ(back["layout"]["sheet_radius"], 500);
  EXPECT_EQ(back["layout"]["bottom_bar_height"], 0);
  EXPECT_EQ(back["layout"]["island_position"], "Top");
  EXPECT_EQ(back["appearance"]["board_follows"], "moon");
  // The empty list must not turn into null: null makes a folder inherit the global formats, while
  // an empty list shows no files.
  EXPECT_EQ(back["directories"][0]["enabled_formats"], Json::array());
  // A whole number stays a floating-point value in the stored form.
  EXPECT_EQ(json_out::stored(back["appearance"]["board_opacity"]), "7.0");
}

TEST(ConfigRecord, OpacityIsRoundedToSinglePrecisionAndWrittenShortest) {
  struct Case {
    double in;
    const char* out;
  };
  // The value is narrowed to float, then written with the fewest digits that read back to the same
  // float. One third becomes 0.33333334; printed as a double, that float would show as
  // 0.3333333432674408.
  for (auto [in, out] : std::vector<Case>{{0.8, "0.8"},
                                          {0.1, "0.1"},
                                          {1.0 / 3.0, "0.33333334"},
                                          {0.123456789, "0.12345679"},
                                          {0, "0.0"},
                                          {1, "1.0"}}) {
    Json j = default_json();
    j["appearance"]["board_opacity"] = in;
    EXPECT_EQ(json_out::stored(Json(read(j))["appearance"]["board_opacity"]), out) << in;
  }
}

TEST(ConfigRecord, UnknownMembersAtAnyLevelAreDropped) {
  Json j = default_json();
  // One unknown member goes in at each level: the record, layout, appearance, defaults and a
  // folder entry.
  j["extra"] = 1;
  j["layout"]["future"] = true;
  j["appearance"]["glow"] = "x";
  j["defaults"]["more"] = Json::array();
  j["directories"] = Json::array({{{"path", "/d"}, {"enabled_formats", {"markdown"}}, {"pinned", true}}});
  // The checks below are plain substring searches over this text, so an invented name must not
  // occur inside a real member name or value.
  std::string text = stored_config_text(read(j));
  for (const char* gone : {"extra", "future", "glow", "more", "pinned"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  // The known member of the same folder entry survives, so the entry was not dropped along with
  // its unknown neighbour.
  EXPECT_NE(text.find("\"markdown\""), std::string::npos);
}

}  // namespace
