#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_out.h"

// The full Fountain model behind `parse_screenplay`. The `Fountain` result of `open_file` keeps
// its own small line classifier (fountain*.cpp); this one reads the whole syntax, styles inline
// markup into runs and paginates the script as it would be typeset.
namespace quiren {

// A piece of text with one style. A note run is the writer's inline [[note]], never printed.
struct ScreenplayRun {
  std::string text;
  bool italic = false;
  bool bold = false;
  bool underline = false;
  bool note = false;
};
using ScreenplayRuns = std::vector<ScreenplayRun>;

enum class ScreenplayKind {
  SceneHeading,
  Action,
  Character,
  Dialogue,
  Parenthetical,
  Transition,
  Centered,
  Lyric,
  Section,
  Synopsis,
  Note,
  PageBreak,
  DualDialogue,
};

// One page's share of a speech element that runs over a page end: the dialogue before (MORE)
// on one page, or what follows the repeated cue on the next.
struct ScreenplayPart {
  int page = 1;
  ScreenplayRuns runs;
};

struct ScreenplayElement {
  ScreenplayKind kind = ScreenplayKind::Action;
  ScreenplayRuns runs;                      // every kind with text
  std::string name;                         // Character: the name without extensions or "^"
  std::vector<std::string> extensions;      // Character: "V.O.", "CONT'D", … in written order
  bool dual = false;                        // Character: one side of a dual-dialogue pair
  bool forced = false;                      // written with its forcing mark (. ! @ > ~)
  std::optional<std::string> scene_number;  // SceneHeading
  int level = 0;                            // Section: 1–6
  int page = 1;                             // the page the element starts on
  std::vector<ScreenplayPart> parts;        // Dialogue split over pages: its text page by page
  std::vector<ScreenplayElement> left;      // DualDialogue: the first speaker's block
  std::vector<ScreenplayElement> right;     // DualDialogue: the "^" speaker's block
};

struct ScreenplayTitleEntry {
  std::string key;
  std::vector<ScreenplayRuns> lines;  // one entry per line of the value, in file order
};

struct Screenplay {
  std::vector<ScreenplayTitleEntry> title_page;
  std::vector<ScreenplayElement> elements;
  int page_count = 1;  // script pages; a title page is an extra, unnumbered page before them
};

std::string_view screenplay_kind_name(ScreenplayKind kind);

// Reads decoded UTF-8 text (a leading byte-order mark is skipped). Never fails.
Screenplay read_screenplay(std::string_view text);

// The model as the page receives it.
Json screenplay_json(const Screenplay& play);

// Checks the bytes as UTF-8 (FormatError "encoding error: …") and returns the model's JSON.
Json parse_screenplay(std::string_view bytes);

}  // namespace quiren
