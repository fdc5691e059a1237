/*
 * Takes a screenplay from raw text to the JSON the page receives. The text goes through
 * remove_boneyard, is split into lines and gives up its title page; the remaining lines are
 * classified into elements, which are then paginated. The order is fixed, since each step works on
 * the result of the one before. Writing the JSON is a separate pass over the finished model, which
 * also counts the scenes and tallies what each speaker says.
 */
#include "formats/screenplay.h"

#include <unordered_map>

#include "formats/format.h"
#include "formats/screenplay_blocks.h"
#include "formats/screenplay_inline.h"
#include "formats/screenplay_lex.h"
#include "formats/screenplay_pages.h"
#include "formats/screenplay_title.h"
#include "util/text.h"

namespace quiren {

namespace {

using Kind = ScreenplayKind;

Json runs_json(const ScreenplayRuns& runs) {
  Json out = Json::array();
  for (const auto& r : runs) {
    Json j = Json::object();
    j["text"] = r.text;
    // Only the styles a run has are written: most runs are plain.
    if (r.italic) j["italic"] = true;
    if (r.bold) j["bold"] = true;
    if (r.underline) j["underline"] = true;
    if (r.note) j["note"] = true;
    out.push_back(std::move(j));
  }
  return out;
}

// "type" and "page" are written for every kind, which is why the cases break instead of returning.
// The two sides of a dual-dialogue group go through this same function, one level down.
Json element_json(const ScreenplayElement& e) {
  Json j = Json::object();
  j["type"] = screenplay_kind_name(e.kind);
  switch (e.kind) {
    case Kind::PageBreak:
      break;
    case Kind::DualDialogue: {
      Json left = Json::array(), right = Json::array();
      for (const auto& s : e.left) left.push_back(element_json(s));
      for (const auto& s : e.right) right.push_back(element_json(s));
      j["left"] = std::move(left);
      j["right"] = std::move(right);
      break;
    }
    case Kind::Character:
      j["name"] = e.name;
      j["extensions"] = e.extensions;
      j["dual"] = e.dual;
      j["forced"] = e.forced;
      break;
    default:
      j["text"] = runs_json(e.runs);
      if (e.kind == Kind::SceneHeading) j["scene_number"] = e.scene_number ? Json(*e.scene_number) : Json(nullptr);
      if (e.kind == Kind::Section) j["level"] = e.level;
      j["forced"] = e.forced;
      // Written only for a speech broken over a page end, as most elements stay on one page.
      if (!e.parts.empty()) {
        Json parts = Json::array();
        for (const auto& part : e.parts) parts.push_back(Json{{"page", part.page}, {"text", runs_json(part.runs)}});
        j["parts"] = std::move(parts);
      }
      break;
  }
  j["page"] = e.page;
  return j;
}

// One speaker's totals: speeches counts cues, and lines counts the dialogue as it wraps on the
// page, not as it was typed.
struct CharacterCount {
  std::string name;
  std::size_t speeches = 0;
  std::size_t lines = 0;
};

// One entry per speaker, in order of first appearance. Names are compared in capitals, so a
// forced "@McCLANE" and a later "MCCLANE" are the same person; extensions and "^" are already
// off the name.
void count_characters(const std::vector<ScreenplayElement>& elements, std::vector<CharacterCount>& out,
                      std::unordered_map<std::string, std::size_t>& index) {
  // Points into out, so it holds only until out grows: each cue sets it again after its push_back,
  // and a dual group, whose recursion may add speakers, clears it. Null means no one is speaking.
  CharacterCount* speaker = nullptr;
  for (const auto& e : elements) {
    if (e.kind == Kind::DualDialogue) {
      count_characters(e.left, out, index);
      count_characters(e.right, out, index);
      speaker = nullptr;
    } else if (e.kind == Kind::Character) {
      std::string key = text::to_upper(e.name);
      // The map stores positions, which survive a reallocation of out. Its size is the slot a new
      // speaker is about to take, and emplace leaves a known speaker alone: "McCLANE" then
      // "MCCLANE" gives one entry, spelled "McCLANE", with two speeches.
      auto [it, added] = index.emplace(key, out.size());
      if (added) out.push_back({e.name});
      speaker = &out[it->second];
      ++speaker->speeches;
    } else if (e.kind == Kind::Dialogue && speaker) {
      speaker->lines += static_cast<std::size_t>(wrapped_line_count(printed_text(e.runs), screenplay_width(e.kind)));
    } else if (e.kind != Kind::Parenthetical) {
      // Parentheticals leave the speaker in place, so the dialogue on both sides of "(beat)"
      // counts for the same cue.
      speaker = nullptr;
    }
  }
}

}  // namespace

std::string_view screenplay_kind_name(ScreenplayKind kind) {
  switch (kind) {
    case Kind::SceneHeading:
      return "SceneHeading";
    case Kind::Action:
      return "Action";
    case Kind::Character:
      return "Character";
    case Kind::Dialogue:
      return "Dialogue";
    case Kind::Parenthetical:
      return "Parenthetical";
    case Kind::Transition:
      return "Transition";
    case Kind::Centered:
      return "Centered";
    case Kind::Lyric:
      return "Lyric";
    case Kind::Section:
      return "Section";
    case Kind::Synopsis:
      return "Synopsis";
    case Kind::Note:
      return "Note";
    case Kind::PageBreak:
      return "PageBreak";
    case Kind::DualDialogue:
      return "DualDialogue";
  }
  return "Action";
}

Screenplay read_screenplay(std::string_view text) {
  // The lines are views into this string, so it has to live until the elements have taken their
  // text; the model owns its strings.
  std::string kept = remove_boneyard(text);
  std::vector<std::string_view> lines = screenplay_lines(kept);
  Screenplay play;
  std::size_t body = read_title_page(lines, play.title_page);
  play.elements = classify_screenplay(lines, body);
  play.page_count = paginate_screenplay(play.elements);
  return play;
}

Json screenplay_json(const Screenplay& play) {
  Json title = Json::array();
  for (const auto& entry : play.title_page) {
    Json lines = Json::array();
    for (const auto& l : entry.lines) lines.push_back(runs_json(l));
    Json j = Json::object();
    j["key"] = entry.key;
    j["lines"] = std::move(lines);
    title.push_back(std::move(j));
  }
  Json elements = Json::array();
  std::size_t scenes = 0;
  for (const auto& e : play.elements) {
    // The top level is enough: the sides of a dual group hold only a cue, dialogue and
    // parentheticals, never a heading.
    if (e.kind == Kind::SceneHeading) ++scenes;
    elements.push_back(element_json(e));
  }
  std::vector<CharacterCount> counts;
  std::unordered_map<std::string, std::size_t> index;
  count_characters(play.elements, counts, index);
  Json characters = Json::array();
  for (const auto& c : counts)
    characters.push_back(Json{{"name", c.name}, {"speeches", c.speeches}, {"lines", c.lines}});

  Json out = Json::object();
  out["title_page"] = std::move(title);
  out["elements"] = std::move(elements);
  out["scene_count"] = scenes;
  out["page_count"] = play.page_count;
  out["characters"] = std::move(characters);
  return out;
}

Json parse_screenplay(std::string_view bytes) {
  // read_screenplay reports no errors, so bad bytes have to be turned away before it runs.
  require_utf8(bytes);
  return screenplay_json(read_screenplay(bytes));
}

}  // namespace quiren
