/*
 * Checks the screenplay parser from raw text to typed elements, styled runs and page numbers. Most
 * tests parse a script to JSON and flatten its elements into short outline lines, so a whole
 * script can be compared with a list of strings; emphasis and line wrapping are also tested on
 * their own functions. Two tests read a corpus of script files from disk and are skipped when its
 * directory is absent, while the others carry their scripts inline. The page tests work by
 * counting lines: a page holds 55, and the scripts are sized so that the element of interest lands
 * right at a page's end.
 */
#include "formats/screenplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/format_error.h"
#include "formats/screenplay_inline.h"
#include "formats/screenplay_pages.h"
#include "support/paths.h"
#include "support/test_support.h"

using namespace quiren;

namespace {

using Lines = std::vector<std::string>;

Json parse(std::string_view text) {
  return parse_screenplay(text);
}

// Runs as text with their notes in [[ ]], so one string shows what a note covers.
std::string runs_text(const Json& runs) {
  std::string out;
  // A run carries "note" only when it is one, so value() supplies false for the others; indexing
  // the member directly would not work on a plain run.
  for (const auto& r : runs) {
    std::string t = r["text"].get<std::string>();
    out += r.value("note", false) ? "[[" + t + "]]" : t;
  }
  return out;
}

// Appends to `out` in script order. A dual-dialogue group has no text of its own: it adds one line
// and then recurses into its two sides with a longer prefix, so a left-hand cue comes out as "L
// Character: GIRL ^".
void outline_into(const Json& elements, const std::string& prefix, Lines& out) {
  for (const auto& e : elements) {
    std::string type = e["type"].get<std::string>();
    if (type == "DualDialogue") {
      out.push_back(prefix + "DualDialogue");
      outline_into(e["left"], prefix + "L ", out);
      outline_into(e["right"], prefix + "R ", out);
      continue;
    }
    std::string line = prefix + type;
    if (type == "Character") {
      line += ": " + e["name"].get<std::string>();
      for (const auto& x : e["extensions"]) line += " (" + x.get<std::string>() + ")";
      // The mark comes from the parsed `dual` flag and not from the script. Both sides of a pair
      // show it, though only the second cue has a caret in the source, and an unpaired "BOB ^"
      // shows none.
      if (e["dual"].get<bool>()) line += " ^";
    } else if (e.contains("text")) {
      if (type == "Section") line += " " + std::to_string(e["level"].get<int>());
      line += ": " + runs_text(e["text"]);
      // The scene number is null for an unnumbered heading, so it is tested before being read as a
      // string. "INT. HOUSE #12" thus comes from text and number kept apart and joined again here.
      if (type == "SceneHeading" && !e["scene_number"].is_null()) line += " #" + e["scene_number"].get<std::string>();
    }
    out.push_back(line);
  }
}

// Elements as "Type: text", one a line; a dual-dialogue group lists its sides as "L …" and "R …".
Lines outline(const Json& data) {
  Lines out;
  outline_into(data["elements"], "", out);
  return out;
}

std::filesystem::path fountain_corpus() {
  return std::filesystem::path(quiren::testing::corpora_dir()) / "fountain";
}

}  // namespace

TEST(ScreenplayParser, ClassifiesEachFeatureFileAsItsNameSays) {
  const auto dir = fountain_corpus() / "features";
  // Without the corpus the test is reported as skipped, not failed, so the suite can still run
  // where the files are not installed.
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "Fountain corpus not found at " << dir;
  struct Case {
    const char* file;
    Lines expected;
  } cases[] = {
      {"boneyard.fountain",
       {"Action: As he rattles off the long list, Brick and Steel share a look.  This is going to be BAD.",
        "Transition: CUT TO:", "SceneHeading: EXT. PALATIAL MANSION - DAY",
        "Action: An EXTREMELY HANDSOME MAN drinks a beer.  Shirtless, unfortunately."}},
      {"dialogue-character-extension.fountain", {"Character: HANS (on the radio)", "Dialogue: What was it you said?"}},
      {"dialogue-with-blank-line.fountain",
       {"Character: DEALER", "Dialogue: Dealer gets a seven.\n\nHit or stand sir?"}},
      {"dialogue.fountain",
       {"Character: GIRL", "Dialogue: Let me tell you something.", "Character: GUY", "Dialogue: I don't wanna."}},
      {"dual-dialogue.fountain",
       {"DualDialogue", "L Character: GIRL ^", "L Dialogue: Hey!", "R Character: GUY ^", "R Dialogue: Hello!"}},
      {"extended-characters.fountain",
       {"Action: Hello\nこんにちは\nпривет\n你好\n안녕하세요\n" + std::string("\u0623\u0647\u0644\u0627")}},
      {"forced-action.fountain", {"Action: THIS IS FORCED ACTION\nThis is another line of action!"}},
      {"forced-transition.fountain", {"Transition: Black screen indicating a discontinuity of time."}},
      {"indentation.fountain",
       {"SceneHeading: EXT. INDENTATION TEST", "Action:     Four spaces", "Action:    Three spaces",
        "Action:   Two spaces", "Action:  One space", "Action: No spaces"}},
      {"notes.fountain",
       {"Action: Before1 [[some notes]]After1", "Action: Before2 [[multiline\nnote\nhere]]After2",
        "Action: Before3 [[multiline\nnote\n\nwith a blank line]]After3", "Action: Multiple [[notes]]on one[[line]]",
        "Action: This is not [[\na proper note", "Action: because it contains a blank line\n]]",
        "Action: Before full paragraph note",
        "Note: [[Note as its own paragraph does not generate an empty paragraph]]", "Action: After full paragraph note",
        "Action: Before multi-paragraph note",
        "Note: [[Note as its own paragraph\non several lines\ndoes not generate an empty paragraph]]",
        "Action: After multi-paragraph note"}},
      {"page-break.fountain", {"Action: First some action", "PageBreak", "SceneHeading: INT. SOMEWHERE - DAY"}},
      {"parenthetical.fountain", {"Character: JOHN DOE", "Parenthetical: (screaming)", "Dialogue: Hello!!!"}},
      {"scene-numbers.fountain",
       {"SceneHeading: INT. THE FIRST PLACE - DAY #1", "Action: This is scene 1.",
        "SceneHeading: INT. THE SECOND PLACE - NIGHT #2", "Action: This is scene 2.",
        "SceneHeading: INT. A THIRD PLACE - DAY", "Action: This scene is not numbered.",
        "SceneHeading: INT. A FOURTH PLACE - DAY", "Action: This scene is not numbered either.",
        "SceneHeading: INT. A FIFTH PLACE - DAY #2-B", "Action: This scene has number 2-B."}},
      {"sections.fountain",
       {"Section 1: First level", "Synopsis: Synopsis for level one.", "Section 2: Second level",
        "Synopsis: Synopsis for level two.", "SceneHeading: EXT. STREET - DAWN",
        "Synopsis: Synopsis for the street scene", "Action: DAWN walks down the street.",
        "Section 2: Second level again", "SceneHeading: EXT. ALLEY - CONTINUOUS",
        "Action: Dawn walks into this place."}},
      {"simple.fountain",
       {"SceneHeading: EXT. SOMEWHERE - DAY", "Action: GUY and GURL walk down the street.",
        "Action: It's a sunny day.\nSunnier than normal.\nToo sunny to be funny.", "Character: GUY",
        "Dialogue: So what's up?", "Character: GURL", "Dialogue: Nothing much.\nJust thinking.\nAnd you?",
        "Character: GUY", "Dialogue: Nothing."}},
      {"title-page.fountain", {"Action: FADE IN:", "Action: SPACE"}},
  };
  for (const auto& c : cases) {
    // The trace adds the file name to a failure inside the loop; otherwise the message would show
    // two lists of lines without saying which script they came from.
    SCOPED_TRACE(c.file);
    Json data = parse(quiren::testing::read_text(dir / c.file));
    EXPECT_EQ(outline(data), c.expected);
  }

  // The byte-order mark and CR LF line ends change nothing: the same script as simple.fountain.
  Json bom = parse(quiren::testing::read_text(dir / "utf-8-bom.fountain"));
  EXPECT_EQ(outline(bom), outline(parse(quiren::testing::read_text(dir / "simple.fountain"))));
  // Comparing two outlines would also pass if both were wrong in the same way, so the first line
  // is pinned too: a byte-order mark left in the text would sit in front of "EXT." here.
  EXPECT_EQ(outline(bom).front(), "SceneHeading: EXT. SOMEWHERE - DAY");

  Json title = parse(quiren::testing::read_text(dir / "title-page.fountain"))["title_page"];
  // This is an ASSERT because the next lines index entry 2, which must exist before it is read.
  ASSERT_EQ(title.size(), 3u);
  EXPECT_EQ(title[2]["key"], "Contact");
  // Each line of a title page value is its own array of runs, hence the nested brackets: two lines
  // with one plain run each.
  EXPECT_EQ(title[2]["lines"].dump(), R"([[{"text":"your.email@example.com"}],[{"text":"(555) 123-4567"}]])");
}

TEST(ScreenplayParser, PaginatesTheSamplesLikeTheirTypesetPdfs) {
  const auto dir = fountain_corpus() / "samples";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "Fountain corpus not found at " << dir;
  // Page counts of the typeset PDFs beside the samples, read once with `pdfinfo FILE.pdf`
  // (poppler-utils). Each PDF opens with its title page, which is not a script page.
  struct Case {
    const char* file;
    int pdf_pages;
  } cases[] = {{"Brick-and-Steel.fountain", 4}, {"The-Last-Birthday-Card.fountain", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Json data = parse(quiren::testing::read_text(dir / c.file));
    // The sum below adds one page for the title page, which holds only if the script has one, so
    // that is settled first.
    ASSERT_FALSE(data["title_page"].empty());
    // page_count covers script pages only, so one is added to match the PDF. With a PDF of 4
    // pages, a count of 2, 3 or 4 passes; with 20 pages, 18 to 20 does.
    int pages = data["page_count"].get<int>() + 1;
    EXPECT_LE(std::abs(pages - c.pdf_pages), 1) << "script pages " << data["page_count"];
    // Pages run from 1 and never go backwards.
    int last = 1;
    for (const auto& e : data["elements"]) {
      EXPECT_GE(e["page"].get<int>(), last);
      last = e["page"].get<int>();
    }
    // The last element has to lie on the last counted page, so a count that includes an empty page
    // at the end fails.
    EXPECT_EQ(last, data["page_count"].get<int>());
  }

  Json brick = parse(quiren::testing::read_text(dir / "Brick-and-Steel.fountain"));
  Json title = brick["title_page"];
  EXPECT_EQ(title[0]["key"], "Title");
  EXPECT_EQ(title[0]["lines"].dump(), R"([[{"text":"BRICK & STEEL","bold":true,"underline":true}],)"
                                      R"([{"text":"FULL RETIRED","bold":true,"underline":true}]])");
  EXPECT_EQ(brick["scene_count"], 8);
  // BRICK ^ and STEEL (CONT'D)-free cues fold into one entry per speaker.
  EXPECT_EQ(brick["characters"][0].dump(), R"({"name":"STEEL","speeches":9,"lines":11})");
  EXPECT_EQ(brick["characters"][1]["name"], "BRICK");
  EXPECT_EQ(brick["characters"].size(), 7u);
}

// Context decides as much as spelling. "LOUD NOISE" before a blank line is action, while "THE END"
// with a line right under it is a cue; "BOB" directly below an action line stays part of that
// action. Markers have limits too: "INTERIOR" does not count as "INT", "...and then" is not a
// forced heading although ".FLASHBACK" is, and seven "#" give level 6.
TEST(ScreenplayParser, ClassifiesTheSyntaxAndItsForcedForms) {
  struct Case {
    const char* text;
    Lines expected;
  } cases[] = {
      {".FLASHBACK\n\n...and then\n", {"SceneHeading: FLASHBACK", "Action: ...and then"}},
      {"int. kitchen - night #4A#\n\nINTERIOR design\n\nINT/EXT. CAR - DAY\n\nI/E PORCH\n\nEST. CITY\n",
       {"SceneHeading: int. kitchen - night #4A", "Action: INTERIOR design", "SceneHeading: INT/EXT. CAR - DAY",
        "SceneHeading: I/E PORCH", "SceneHeading: EST. CITY"}},
      {"INT. HOUSE #12\n", {"SceneHeading: INT. HOUSE #12"}},
      {"CUT TO:\n\nCut to:\n\n> FADE OUT.\n\n>THE END<\n",
       {"Transition: CUT TO:", "Action: Cut to:", "Transition: FADE OUT.", "Centered: THE END"}},
      {"@McCLANE\nYippee ki-yay.\n\nBOB (V.O.) (CONT'D)\nHi.\n",
       {"Character: McCLANE", "Dialogue: Yippee ki-yay.", "Character: BOB (V.O.) (CONT'D)", "Dialogue: Hi."}},
      {"LOUD NOISE\n\nTHE END\nrolls.\n", {"Action: LOUD NOISE", "Character: THE END", "Dialogue: rolls."}},
      {"Some action.\nBOB\nHello.\n", {"Action: Some action.\nBOB\nHello."}},
      {"~Willy Wonka!\n~Willy Wonka!\n", {"Lyric: Willy Wonka!\nWilly Wonka!"}},
      {"!  indented\n   more\n", {"Action:   indented\n   more"}},
      {"### Act three\n= The end is near\n\n####### deep\n",
       {"Section 3: Act three", "Synopsis: The end is near", "Section 6: deep"}},
      {"===\n\n==== more\n", {"PageBreak", "Synopsis: === more"}},
      {"BOB\n(quietly)\nOne.\nTwo.\n(louder)\nThree.\n",
       {"Character: BOB", "Parenthetical: (quietly)", "Dialogue: One.\nTwo.", "Parenthetical: (louder)",
        "Dialogue: Three."}},
      // A lone "^" pairs with nothing; a pair needs the speaker right before it.
      {"BOB ^\nHi.\n", {"Character: BOB", "Dialogue: Hi."}},
      {"A\nOne.\n\nAction.\n\nB ^\nTwo.\n",
       {"Character: A", "Dialogue: One.", "Action: Action.", "Character: B", "Dialogue: Two."}},
      {"A\n(aside)\nOne.\n\nB ^\n(back)\nTwo.\n",
       {"DualDialogue", "L Character: A ^", "L Parenthetical: (aside)", "L Dialogue: One.", "R Character: B ^",
        "R Parenthetical: (back)", "R Dialogue: Two."}},
      // Boneyard goes across lines and inside a line; an unclosed one hides nothing.
      {"Keep /* cut\nthis */this.\n\nAlso /* kept\n", {"Action: Keep this.", "Action: Also /* kept"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The outline has one entry for each element, so a surplus or missing element fails as well as
    // a wrong type or text.
    EXPECT_EQ(outline(parse(c.text)), c.expected);
  }
}

// A title page has to begin on the first line: a blank line before "Title:" turns it into action.
// A value may follow its key on the same line or stand on indented lines below, whose indentation
// is dropped. Only the first colon splits, so "Title: A: B" has the value "A: B".
TEST(ScreenplayParser, ReadsTheTitlePage) {
  struct Case {
    const char* text;
    const char* title;       // the title page's entries as JSON
    const char* first_body;  // the first element's outline line, or "" for none
  } cases[] = {
      {"Title: A: B\nAuthor: Me\n\nINT. X - DAY\n",
       R"([{"key":"Title","lines":[[{"text":"A: B"}]]},{"key":"Author","lines":[[{"text":"Me"}]]}])",
       "SceneHeading: INT. X - DAY"},
      {"Title:\n\t*Big*\n\tShow\nContact:\n   a@b\n\nHi there.\n",
       R"([{"key":"Title","lines":[[{"text":"Big","italic":true}],[{"text":"Show"}]]},)"
       R"({"key":"Contact","lines":[[{"text":"a@b"}]]}])",
       "Action: Hi there."},
      {"Title: T\r\nDraft date: 1/2\r\n\r\nFADE IN:\r\n",
       R"([{"key":"Title","lines":[[{"text":"T"}]]},)"
       R"({"key":"Draft date","lines":[[{"text":"1/2"}]]}])",
       "Action: FADE IN:"},
      // A lone "FADE IN:" opens the script; a heading with a colon is no key.
      {"FADE IN:\n\nINT. X\n", "[]", "Action: FADE IN:"},
      {"INT. HOUSE: DAY\n\nHi.\n", "[]", "SceneHeading: INT. HOUSE: DAY"},
      {"\nTitle: Late\n", "[]", "Action: Title: Late"},
      {"Title: Only\n", R"([{"key":"Title","lines":[[{"text":"Only"}]]}])", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Json data = parse(c.text);
    EXPECT_EQ(data["title_page"].dump(), c.title);
    Lines lines = outline(data);
    // A script with nothing but a title page has no elements, and front() on an empty vector is
    // undefined, so that case is compared as "".
    EXPECT_EQ(lines.empty() ? "" : lines.front(), c.first_body);
  }
}

// Markers that do not form a pair remain as text: "2 * 3 * 4" has spaces around its stars,
// "*open\nclose*" would span a line end, and "snake_case" has a single underscore. Inside a note,
// markers are plain text, so "[[n *x*]]" gives one note run reading "n *x*".
TEST(ScreenplayParser, StylesEmphasisAndNotesAsRuns) {
  struct Case {
    const char* text;
    const char* runs;
  } cases[] = {
      {"*it* **bo** ***both*** _un_",
       R"([{"text":"it","italic":true},{"text":" "},{"text":"bo","bold":true},{"text":" "},)"
       R"({"text":"both","italic":true,"bold":true},{"text":" "},{"text":"un","underline":true}])"},
      {"_**both**_ done", R"([{"text":"both","bold":true,"underline":true},{"text":" done"}])"},
      {"_a *b* c_", R"([{"text":"a ","underline":true},{"text":"b","italic":true,"underline":true},)"
                    R"({"text":" c","underline":true}])"},
      {R"(\*not\* \_this\_)", R"([{"text":"*not* _this_"}])"},
      {"2 * 3 * 4", R"([{"text":"2 * 3 * 4"}])"},
      {"*open\nclose*", R"([{"text":"*open\nclose*"}])"},
      {"snake_case name", R"([{"text":"snake_case name"}])"},
      {"**** stars", R"([{"text":"**** stars"}])"},
      {"a [[n *x*]] b", R"([{"text":"a "},{"text":"n *x*","note":true},{"text":" b"}])"},
      {"open [[ only", R"([{"text":"open [[ only"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Json runs = Json::array();
    for (const auto& r : inline_runs(c.text)) {
      // Only flags that are set are written, and in a fixed order, because the result is compared
      // as a string. Bold with underline must appear as "bold" and then "underline", as in the
      // expected rows.
      Json j = Json::object();
      j["text"] = r.text;
      if (r.italic) j["italic"] = true;
      if (r.bold) j["bold"] = true;
      if (r.underline) j["underline"] = true;
      if (r.note) j["note"] = true;
      runs.push_back(j);
    }
    EXPECT_EQ(runs.dump(), c.runs);
  }
  // Emphasis reaches the model as runs: no marker is left in an element's text.
  Json data = parse("BOB\n*Did* you _know_?\n");
  // Element 0 is the cue, so the dialogue is element 1.
  EXPECT_EQ(data["elements"][1]["text"].dump(),
            R"([{"text":"Did","italic":true},{"text":" you "},{"text":"know","underline":true},{"text":"?"}])");
}

// Width counts characters: "one two three" has 13 and fits a width of 13, while at 12 it breaks
// before "three". An empty text still takes one line, and so does the empty line in "a\n\nb",
// which makes three. A 25-letter word at width 10 is cut into 10, 10 and 5.
TEST(ScreenplayPages, WrapsAtWordsToTheElementWidth) {
  struct Case {
    const char* text;
    int width;
    int lines;
  } cases[] = {
      {"", 10, 1},
      {"one two three", 13, 1},
      {"one two three", 12, 2},
      {"a\n\nb", 10, 3},
      {"abcdefghijklmnopqrstuvwxy", 10, 3},  // a word longer than the line is cut
      {"ééééé ééééé", 11, 1},                // characters, not bytes
      {"Stop.  Go", 8, 1},                   // spaces between words are set as one
      {"   abc", 5, 2},                      // but a line's indentation is kept
      {"abc   \ndef", 3, 2},                 // spaces at a line's end hang past it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapped_line_count(c.text, c.width), c.lines);
  }
}

TEST(ScreenplayPages, BreaksPagesAsATypesetScriptDoes) {
  // Gives the page of each top-level element in script order. A speech that runs over a page end
  // shows only the page it starts on, since its shares are listed separately under "parts".
  auto pages_of = [](const Json& data) {
    std::vector<int> pages;
    for (const auto& e : data["elements"]) pages.push_back(e["page"].get<int>());
    return pages;
  };
  // Fifty-two one-line actions take 52 + 51 blank lines: a page holds 28 of them (28 + 27 = 55).
  std::string actions;
  for (int i = 0; i < 52; ++i) actions += "Line " + std::to_string(i) + ".\n\n";
  Json data = parse(actions);
  EXPECT_EQ(data["page_count"], 2);
  // Elements count from 0, so 27 is the 28th action, the last that fits page 1, and 28 is the
  // first on page 2.
  EXPECT_EQ(data["elements"][27]["page"], 1);
  EXPECT_EQ(data["elements"][28]["page"], 2);

  // A heading that would end page 1 moves to page 2 with its scene.
  std::string heading;
  for (int i = 0; i < 27; ++i) heading += "Line.\n\n";
  heading += "INT. LAST - NIGHT\n\nShe waits.\n";
  data = parse(heading);
  EXPECT_EQ(pages_of(data).back(), 2);
  EXPECT_EQ(data["elements"][27]["page"], 2) << "the heading";

  // A speech too long for what is left of page 1 is split: it starts on page 1 (ending with
  // (MORE)) and runs on to page 2 under the cue again; what follows it is on page 2.
  std::string speech;
  // The 20 actions take 39 lines, and a blank line and the cue bring that to 41. Of the 14 lines
  // left one goes to (MORE), so 13 of the 30 speech lines stay on page 1 and 17 go over.
  for (int i = 0; i < 20; ++i) speech += "Line.\n\n";
  speech += "BOB\n";
  for (int i = 0; i < 30; ++i) speech += "Word " + std::to_string(i) + " of a speech that runs on.\n";
  speech += "\nAfter.\n";
  data = parse(speech);
  ASSERT_EQ(data["elements"].size(), 23u);
  EXPECT_EQ(data["elements"][20]["page"], 1);
  EXPECT_EQ(data["elements"][21]["page"], 1);
  EXPECT_EQ(data["elements"][22]["page"], 2);
  EXPECT_EQ(data["page_count"], 2);

  // The same speech with too little room under it goes to the next page whole.
  std::string late;
  // The 26 actions take 51 lines. After the blank line, the cue and the line for (MORE), a single
  // line of dialogue would remain, which is too few to split the speech.
  for (int i = 0; i < 26; ++i) late += "Line.\n\n";
  late += "BOB\nOne.\nTwo.\nThree.\nFour.\n";
  data = parse(late);
  EXPECT_EQ(data["elements"][26]["page"], 2);

  // A forced page break starts a new page; one at the end adds none.
  EXPECT_EQ(pages_of(parse("One.\n\n===\n\nTwo.\n\n===\n")), (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(parse("One.\n\n===\n\nTwo.\n\n===\n")["page_count"], 2);
  // Sections, synopses and notes take no room, even after a full page.
  EXPECT_EQ(parse("# A\n\n= b\n\n[[c]]\n")["page_count"], 1);
  std::string full;
  // The 28 actions and 27 gaps fill page 1 to its 55th line, so a section that took even one line
  // would open page 2.
  for (int i = 0; i < 28; ++i) full += "Line.\n\n";
  data = parse(full + "# After\n");
  EXPECT_EQ(data["page_count"], 1);
  EXPECT_EQ(data["elements"][28]["page"], 1);
}

TEST(ScreenplayPages, SplitsASpeechOverAPageEnd) {
  // Actions that fill `lines` of page 1 (a line between each), so a speech starts right under them.
  auto filler = [](int lines, std::size_t& count) {
    std::string out;
    count = 0;
    if (lines > 0 && lines % 2 == 0) {
      out += "Two\nlines.\n\n";
      ++count;
      lines -= 3;
    }
    for (; lines > 0; lines -= 2, ++count) out += "Line.\n\n";
    return out;
  };
  // The speech's elements as "Type pN", each share of a broken one as "  pN: text" with its notes.
  auto speech = [](const Json& elements, std::size_t from) {
    Lines out;
    for (std::size_t i = from; i < elements.size(); ++i) {
      const Json& e = elements[i];
      out.push_back(e["type"].get<std::string>() + " p" + std::to_string(e["page"].get<int>()));
      for (const auto& part : e.value("parts", Json::array()))
        out.push_back("  p" + std::to_string(part["page"].get<int>()) + ": " + runs_text(part["text"]));
    }
    return out;
  };
  // Numbers below 10 get a leading zero so that each word has six letters and lines break at
  // regular places. Five words with their spaces take 34 characters, so the 15 words expected on
  // page 1 are three full lines.
  auto words = [](int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i)
      out += (i > from ? " word" : "word") + std::string(i < 10 ? "0" : "") + std::to_string(i);
    return out;
  };
  std::string numbered;
  for (int i = 1; i <= 120; ++i) numbered += "Line " + std::to_string(i) + ".\n";
  // Joins its lines without a line end after the last, because a share of a broken speech does not
  // keep the line end at which it was cut.
  auto numbered_share = [](int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += (i > from ? "\nLine " : "Line ") + std::to_string(i) + ".";
    return out;
  };

  // Page 1 holds 55 lines; under `used` lines a speech needs a blank line, its cue, and a line
  // for (MORE) when it is broken, so `used` = 49 leaves three lines of dialogue.
  struct Case {
    const char* what;
    int used;
    std::string script;
    Lines expected;
  } cases[] = {
      {"whole when it fits",
       47,
       "BOB\n(low)\nOne.\nTwo.\n(louder)\nThree.\nFour.\n",
       {"Character p1", "Parenthetical p1", "Dialogue p1", "Parenthetical p1", "Dialogue p1"}},
      {"between its elements",
       49,
       "BOB\n(low)\nOne.\nTwo.\n(louder)\nThree.\nFour.\n",
       {"Character p1", "Parenthetical p1", "Dialogue p1", "Parenthetical p2", "Dialogue p2"}},
      {"never after a parenthetical",
       50,
       "BOB\nOne.\n(louder)\nTwo.\nThree.\nFour.\nFive.\n",
       {"Character p1", "Dialogue p1", "Parenthetical p2", "Dialogue p2"}},
      {"after the last sentence that fits",
       49,
       "BOB\nI came here today. I wanted to say something about the lamp, and the sea, and you. It is late "
       "now and the ferry has gone. We stay. Go home.\n",
       {"Character p1", "Dialogue p1",
        "  p1: I came here today. I wanted to say something about the lamp, and the sea, and you.",
        "  p2: It is late now and the ferry has gone. We stay. Go home."}},
      {"at a line end when no sentence ends in time",
       49,
       "BOB\n" + words(1, 25) + "\n",
       {"Character p1", "Dialogue p1", "  p1: " + words(1, 15), "  p2: " + words(16, 25)}},
      {"over three pages",
       0,
       "BOB\n" + numbered + "\nAfter.\n",
       {"Character p1", "Dialogue p1", "  p1: " + numbered_share(1, 53), "  p2: " + numbered_share(54, 106),
        "  p3: " + numbered_share(107, 120), "Action p3"}},
      {"whole to the next page when under two lines are left",
       51,
       "BOB\nOne.\nTwo.\nThree.\nFour.\n",
       {"Character p2", "Dialogue p2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t count = 0;
    std::string text = filler(c.used, count) + c.script;
    Json data = parse(text);
    // More elements than the filler made must exist, or the indexing below would go out of range
    // and the outline of the speech would be empty.
    ASSERT_GT(data["elements"].size(), count);
    // `count` is unsigned and is 0 when nothing is above the speech, so count - 1 would wrap round
    // to a huge index.
    if (count > 0) {
      EXPECT_EQ(data["elements"][count - 1]["page"], 1) << "the filler fits page 1";
    }
    EXPECT_EQ(speech(data["elements"], count), c.expected);
  }

  // Styles carry over the break, and a note at the break stays with the text before it.
  std::size_t count = 0;
  Json data = parse(filler(49, count) +
                    "BOB\nI came here today. I wanted to say something about the lamp, and the sea, _and you._ "
                    "[[check]] *It is late* now and the ferry has gone. We stay. Go home.\n");
  // Index `count` is the cue, so the dialogue that was broken is the next element.
  const Json& parts = data["elements"][count + 1]["parts"];
  ASSERT_EQ(parts.size(), 2u);
  // The note has no sentence end of its own but follows one, so it goes to page 1 with "and you.";
  // the spaces around it are dropped at the break.
  EXPECT_EQ(parts[0]["text"].dump(),
            R"([{"text":"I came here today. I wanted to say something about the lamp, and the sea, "},)"
            R"({"text":"and you.","underline":true},{"text":"check","note":true}])");
  // The second share opens with its italic run intact, without the space that stood before it in
  // the script.
  EXPECT_EQ(parts[1]["text"].dump(), R"([{"text":"It is late","italic":true},)"
                                     R"({"text":" now and the ferry has gone. We stay. Go home."}])");
}

TEST(ScreenplayParser, RejectsInvalidUtf8) {
  try {
    parse("INT. X\xFF");
    FAIL() << "no error";
  } catch (const FormatError& e) {
    // The index counts bytes from 0: "INT. X" fills 0 to 5, so the bad byte is at 6. The message
    // has no extra words after "encoding error: ".
    EXPECT_EQ(std::string(e.what()), "encoding error: invalid utf-8 sequence of 1 bytes from index 6");
  }
}
