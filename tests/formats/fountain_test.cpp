/*
 * Checks how parse_fountain turns screenplay text into JSON: a title page, an ordered list of
 * typed elements, a scene count and a page estimate. Most checks flatten the element list into
 * short strings through outline(), so one expected vector covers type, text, order and scene
 * number together. The exact JSON shape, which that flattening hides, is compared separately on
 * dumped output. Where a leading paragraph could pass for a title page, the inputs start with a
 * blank line so that the text under test lands in the body.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/format_error.h"
#include "formats/parsers.h"
#include "support/paths.h"
#include "support/test_support.h"

using namespace quiren;

namespace {

Json parse(std::string_view text) {
  return parse_fountain(text, "x.fountain").data;
}

// Elements as "Type: text" (or "Type" for a page break, "Type: text #n" with a scene number).
std::vector<std::string> outline(const Json& data) {
  std::vector<std::string> out;
  for (const auto& e : data["elements"]) {
    std::string line = e["type"].get<std::string>();
    // A page break carries no content object at all, so its line stays the bare type.
    if (e.contains("content")) {
      const auto& c = e["content"];
      // Character elements keep their text under "name" and the others under "text"; both print
      // alike here.
      line += ": " + (c.contains("name") ? c["name"] : c["text"]).get<std::string>();
      // A heading without a number still has the key, set to null, and null cannot be read as a
      // string.
      if (c.contains("scene_number") && !c["scene_number"].is_null())
        line += " #" + c["scene_number"].get<std::string>();
    }
    out.push_back(line);
  }
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(FountainParser, ReadsAScreenplayAsAWriterWouldExpect) {
  auto text = quiren::testing::read_text(quiren::testing::fixtures_dir() + "/screenplay/night_shift.fountain");
  Json data = parse(text);

  // "Contact" has nothing after its colon, yet the key stays with an empty value. Comparing the
  // dump also pins the order of the keys.
  EXPECT_EQ(data["title_page"].dump(),
            R"({"Title":"NIGHT SHIFT","Credit":"Written by","Author":"Mara Quell",)"
            R"("Source":"Based on a story by J. Ortiz","Draft date":"3 March 2025","Contact":""})");
  // Markers that the parser does not consume stay in the text: the "^" after the second ADA and
  // the "<" after THE END. Dialogue yields one element per source line, so the lines of a speech
  // are not joined.
  EXPECT_EQ(outline(data), (Lines{
                               "Action: FADE IN:",
                               "SceneHeading: INT. HOSPITAL CORRIDOR - NIGHT #1",
                               "Action: Fluorescent lights hum. A gurney rattles past an empty nurses' station.",
                               "Note: Tighten this opening — too slow in the read-through.",
                               "Action: DR. ADA OKAFOR (40s, tired, precise) scrubs out of surgery.",
                               "Character: ADA",
                               "Parenthetical: (into phone)",
                               "Dialogue: Tell them I'm on my way.",
                               "Dialogue: No, don't wake him.",
                               "Character: JONAH (O.S.)",
                               "Dialogue: Ada? Is that you?",
                               "Character: ADA ^",
                               "Dialogue: Not now, Jonah.",
                               "Character: McCLANE",
                               "Dialogue: Yippee-ki-yay.",
                               "Transition: CUT TO:",
                               "SceneHeading: EXT. PARKING LOT - CONTINUOUS #2",
                               "Action: Rain. Ada runs to her car.",
                               "Transition: SMASH CUT TO BLACK.",
                               "PageBreak",
                               "SceneHeading: FLASHBACK - CHILDHOOD HOME",
                               "Transition: THE END <",
                           }));
  // The forced heading FLASHBACK counts as a scene although it has no number: #1, #2 and FLASHBACK
  // make 3.
  EXPECT_EQ(data["scene_count"], 3);
  EXPECT_EQ(data["page_estimate"], 1);
}

TEST(FountainParser, WireFormOfElements) {
  Json data = parse("INT. HOUSE\n\n===\n");
  EXPECT_EQ(data["elements"].dump(),
            R"([{"type":"SceneHeading","content":{"text":"INT. HOUSE","scene_number":null}},{"type":"PageBreak"}])");
  // Empty input still gives every key, and the page estimate starts at 1 rather than 0.
  EXPECT_EQ(Json(parse_fountain("", "x.fountain")).dump(),
            R"({"format":"Fountain","data":{"title_page":{},"elements":[],"scene_count":0,"page_estimate":1}})");
}

// The first paragraph is taken as the title page once a line in it has a non-empty key before a
// colon. So "FADE IN:" at the very top becomes a key with an empty value and never reaches the
// elements, while a leading blank line makes the first paragraph empty and sends "Title: Late" to
// the body as action. A repeated key keeps its last value, and only the first colon splits, so
// "Title: A: B" gives "A: B".
TEST(FountainParser, TitlePage) {
  struct Case {
    const char* text;
    const char* title_page;
    const char* first_element;  // "" when there is none
  } cases[] = {
      {"\nTitle: Late\n\nINT. A", "{}", "Action: Title: Late"},
      {"FADE IN:\n\nINT. HOUSE - DAY", R"({"FADE IN":""})", "SceneHeading: INT. HOUSE - DAY"},
      {"Title: One\nTitle: Two\n\nx", R"({"Title":"Two"})", "Action: x"},
      {"Title: A: B\n\nx", R"({"Title":"A: B"})", "Action: x"},
      {"Title: CRLF\r\nAuthor: Someone\r\n\r\nINT. ROOM - DAY\r\n", R"({"Title":"CRLF","Author":"Someone"})",
       "SceneHeading: INT. ROOM - DAY"},
      // Values do not continue; an indented line with a colon is a key of its own.
      {"Title: X\n    more\n    Sub: y\n\nz", R"({"Title":"X","Sub":"y"})", "Action: z"},
      // A paragraph whose colons all have empty keys is no title page.
      {": nothing\n\nz", "{}", "Action: : nothing"},
      // Ending before any blank line: everything was title page.
      {"Title: Only", R"({"Title":"Only"})", ""},
      {"no colon here\nstill none", "{}", "Action: no colon here"},
  };
  for (const auto& c : cases) {
    Json data = parse(c.text);
    EXPECT_EQ(data["title_page"].dump(), c.title_page) << c.text;
    auto lines = outline(data);
    // Calling front() on an empty vector is undefined, so a text that was all title page is mapped
    // to "" first.
    EXPECT_EQ(lines.empty() ? "" : lines.front(), c.first_element) << c.text;
  }
}

// Without the leading newline, a line such as "CUT TO:" would be read as a title page key. The
// newline also supplies the blank line that a character cue needs before it: BOB directly under
// "Intro line" is action. An unforced cue needs a non-blank line after it as well, whereas
// "@lower" stands alone. In a heading, text after the closing "#" of a scene number is dropped.
TEST(FountainParser, ClassifiesLines) {
  struct Case {
    const char* text;
    Lines expected;
  } cases[] = {
      {"\nINT. HOUSE - DAY #12#", {"SceneHeading: INT. HOUSE - DAY #12"}},
      {"\nINT. HOUSE #12", {"SceneHeading: INT. HOUSE #12"}},
      {"\nINT. HOUSE # 12A#", {"SceneHeading: INT. HOUSE # 12A"}},
      {"\nEXT. ROOF #1# trailing", {"SceneHeading: EXT. ROOF #1"}},
      {"\n.FLASHBACK", {"SceneHeading: FLASHBACK"}},
      {"\n. SPACED", {"SceneHeading:  SPACED"}},
      {"\n...and then", {"SceneHeading: ..and then"}},
      {"\nint. kitchen", {"SceneHeading: int. kitchen"}},
      {"\nI/E CAR - MOVING", {"SceneHeading: I/E CAR - MOVING"}},
      {"\nest. city - dawn", {"SceneHeading: est. city - dawn"}},
      {"\nINTERIOR", {"Action: INTERIOR"}},
      {"\nCUT TO:", {"Transition: CUT TO:"}},
      {"\nCut to:", {"Action: Cut to:"}},
      {"\n> THE END", {"Transition: THE END"}},
      {"\n>", {"Transition: "}},
      {"\n> DISSOLVE TO:", {"Transition: DISSOLVE TO:"}},
      {"\n[[check this]]", {"Note: check this"}},
      {"\n[[ spaced ]]", {"Note:  spaced "}},
      {"\n===", {"PageBreak"}},
      {"\n=== end of act one", {"PageBreak"}},
      {"\nBOB (cont'd)\nHello.", {"Character: BOB (cont'd)", "Dialogue: Hello."}},
      {"\nBOB\n\nHello.", {"Action: BOB", "Action: Hello."}},
      {"Intro line\nBOB\nHello.", {"Action: Intro line", "Action: BOB", "Action: Hello."}},
      {"\n123 - 45!\nspoken", {"Character: 123 - 45!", "Dialogue: spoken"}},
      {"\n@McCLANE\nYippee.", {"Character: McCLANE", "Dialogue: Yippee."}},
      {"\n@lower", {"Character: lower"}},
      {"\nÉLODIE\nBonjour.", {"Character: ÉLODIE", "Dialogue: Bonjour."}},
      {"\nÉlodie\nBonjour.", {"Action: Élodie", "Action: Bonjour."}},
      // Letters without case are not capitals.
      {"\n山田\nこんにちは", {"Action: 山田", "Action: こんにちは"}},
      {"\nADA\n(quietly)\nOne.\nTwo.\n\nAfter.",
       {"Character: ADA", "Parenthetical: (quietly)", "Dialogue: One.", "Dialogue: Two.", "Action: After."}},
      // Inside dialogue nothing else is recognised.
      {"\nADA\nINT. NOT A SCENE\nCUT TO:", {"Character: ADA", "Dialogue: INT. NOT A SCENE", "Dialogue: CUT TO:"}},
      // Scene prefixes match through Unicode upper-casing: "ﬁ" is not "INT", but "ınt." is.
      {"\nınt. room", {"SceneHeading: ınt. room"}},
  };
  for (const auto& c : cases) EXPECT_EQ(outline(parse(c.text)), c.expected) << c.text;
}

TEST(FountainParser, CountsScenesAndPages) {
  // Builds exactly the given number of lines: the blank one plus lines - 1 more, with a heading at
  // every tenth i. The headings follow action directly, so they need no blank line before them to
  // count.
  auto body_of = [](int lines) {
    std::string s = "\n";  // no title page; the leading blank line is the body's first line
    for (int i = 1; i < lines; ++i) s += i % 10 == 0 ? "INT. SET " + std::to_string(i) + "\n" : "action\n";
    return s;
  };
  // With 56 lines, i runs from 1 to 55 and headings fall at 10, 20, 30, 40 and 50, hence 5 scenes.
  // 56 lines still fit one page and the 57th starts a second, so the estimate rounds up.
  Json d56 = parse(body_of(56));
  EXPECT_EQ(d56["page_estimate"], 1);
  EXPECT_EQ(d56["scene_count"], 5);
  EXPECT_EQ(parse(body_of(57))["page_estimate"], 2);
  // A title page with no body after it still counts as one page.
  EXPECT_EQ(parse("Title: Only\n\n")["page_estimate"], 1);
}

TEST(FountainParser, InvalidUtf8IsAnEncodingErrorWithTheBareDescription) {
  try {
    // "INT. " fills bytes 0 to 4, so the lone lead byte sits at index 5. It announces a two-byte
    // character that the end of the text cuts off, which makes the sequence incomplete rather than
    // invalid.
    parse_fountain("INT. \xC3", "x.fountain");
    FAIL() << "expected an error";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.kind(), FormatError::Kind::Encoding);
    EXPECT_STREQ(e.what(), "encoding error: incomplete utf-8 byte sequence from index 5");
  }
}
