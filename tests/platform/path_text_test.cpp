#include "platform/path_text.h"

#include <gtest/gtest.h>

using namespace quiren;

namespace {

// U+FFFD, and the tag characters for the hex digits used below.
const std::string R = "\xEF\xBF\xBD";
std::string tag(char c) {
  // U+E0000 + c, c in '0'..'9' or 'A'..'F': F3 A0 80|81 ..
  unsigned cp = 0xE0000u + static_cast<unsigned char>(c);
  std::string s;
  s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
  s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
  s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  return s;
}
std::string esc(const char* hex) {
  return R + tag(hex[0]) + tag(hex[1]);
}

TEST(PathText, PathsForThePageComeBackAsTheSameBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string for_page;
  };
  const Case cases[] = {
      {"plain", "/w/notes/a.md", "/w/notes/a.md"},
      {"valid UTF-8 unchanged", "/w/caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80.md",
       "/w/caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80.md"},
      {"a Latin-1 byte", "/w/caf\xE9.md", "/w/caf" + esc("E9") + ".md"},
      {"two invalid bytes in a row", "/w/\xFF\xFE", "/w/" + esc("FF") + esc("FE")},
      {"a sequence cut short, mid-name", "/w/a\xE2\x80.md", "/w/a" + esc("E2") + esc("80") + ".md"},
      {"a sequence cut short at the end", "/w/a\xF0\x9F", "/w/a" + esc("F0") + esc("9F")},
      {"a lone continuation byte", "/w/\x80x", "/w/" + esc("80") + "x"},
      {"a name that really holds U+FFFD", "/w/" + R + ".md", "/w/" + esc("EF") + esc("BF") + esc("BD") + ".md"},
      {"a real U+FFFD next to an invalid byte", "/w/" + R + "\xE9",
       "/w/" + esc("EF") + esc("BF") + esc("BD") + esc("E9")},
  };
  for (const auto& c : cases) {
    std::string shown = path_for_page(c.bytes);
    EXPECT_EQ(shown, c.for_page) << c.what;
    EXPECT_EQ(path_from_page(shown), c.bytes) << c.what;
    // What the page shows: U+FFFD where the name was not text (the tags are invisible).
    EXPECT_EQ(shown.find('\xE9'), std::string::npos) << c.what;
  }
}

TEST(PathText, TextThePageTypedIsTakenAsItIs) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"/w/a.md", "/w/a.md"},
      {"/w/" + R + ".md", "/w/" + R + ".md"},                              // a bare U+FFFD
      {"/w/" + R + tag('E') + ".md", "/w/" + R + tag('E') + ".md"},        // one tag only
      {"/w/" + R + tag('E'), "/w/" + R + tag('E')},                        // cut short at the end
      {"/w/" + R + tag('G') + tag('1'), "/w/" + R + tag('G') + tag('1')},  // not a hex digit
      {"/w/" + R + tag('e') + tag('9'), "/w/" + R + tag('e') + tag('9')},  // lower case is not ours
      {"/w/\xE9", "/w/\xE9"},                                              // not UTF-8: as it is
      {esc("2F") + "etc", "/etc"},  // any byte may be written so; the checks on the path still apply
  };
  for (const auto& c : cases) EXPECT_EQ(path_from_page(c.text), c.bytes) << c.text;
}

}  // namespace
