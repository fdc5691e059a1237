#include "export/export_screenplay.h"

#include <map>
#include <vector>

#include "util/html_escape.h"

namespace quiren {

namespace {

constexpr std::string_view kScreenplayPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:";

// The usual screenplay margins, measured from the page's edges: 1.5 in left, 1 in right, top
// and bottom; character cues at 3.7 in, dialogue from 2.5 to 6 in, parentheticals from 3.1 in.
// Courier at 12 pt sets ten characters an inch and six lines an inch, so one line is 1/6 in.
// Each column holds the characters the page model wraps at (61 of action, 35 of dialogue, 28
// of a parenthetical) and half a character more, so rounding never wraps a full line early.
constexpr std::string_view kScreenplayStylesheet = R"CSS(
  @page { size: 8.5in 11in; margin: 0; }
  * { box-sizing: border-box; }
  html { background: #e8e8e8; }
  body { margin: 0; padding: 0.5in 0; font-family: 'Courier Prime', Courier, 'Courier New', monospace; font-size: 12pt; line-height: 12pt; color: #000; }
  .sheet { position: relative; width: 8.5in; height: 11in; margin: 0 auto 0.5in; padding: 1in 0.85in 1in 1.5in; background: #fff; box-shadow: 0 1px 4px rgba(0, 0, 0, 0.25); overflow: hidden; break-after: page; page-break-after: always; }
  .sheet:last-child { break-after: auto; page-break-after: auto; }
  .page-number { position: absolute; top: 0.5in; right: 1in; }
  .title-page .title-block { position: absolute; top: 3.5in; left: 1.5in; right: 1in; text-align: center; }
  .title-page .title { text-transform: uppercase; margin-bottom: 4em; }
  .title-page .credit p, .title-page .title p { margin: 0; }
  .title-page .credit { margin-bottom: 0; }
  .title-page .contact { position: absolute; bottom: 1in; left: 1.5in; max-width: 3.5in; }
  .title-page .draft { position: absolute; bottom: 1in; right: 1in; text-align: right; }
  .title-page .extra { position: absolute; bottom: 2.5in; left: 1.5in; right: 1in; text-align: center; }
  p { margin: 0; white-space: pre-wrap; }
  .scene-heading, .action, .transition, .centered, .character:not(.dual-side .character) { margin-top: 12pt; }
  .sheet > :first-child { margin-top: 0; }
  .scene-heading { text-transform: uppercase; position: relative; }
  .scene-number { position: absolute; }
  .scene-number.left { left: -0.75in; }
  .scene-number.right { right: -0.5in; }
  .character, .more { margin-left: 2.2in; text-transform: uppercase; }
  .dialogue { margin-left: 1in; width: 3.55in; }
  .parenthetical { margin-left: 1.6in; width: 2.85in; }
  .lyric { margin-left: 1in; width: 3.55in; font-style: italic; }
  .transition { text-align: right; text-transform: uppercase; }
  .centered { text-align: center; }
  .dual { display: flex; gap: 0.25in; margin-top: 12pt; }
  .dual-side { flex: 1; }
  .dual-side .character { margin-left: 1in; }
  .dual-side .dialogue, .dual-side .lyric { margin-left: 0.4in; width: auto; }
  .dual-side .parenthetical { margin-left: 0.7in; width: auto; }
  @media print {
    html { background: #fff; }
    body { padding: 0; }
    .sheet { margin: 0; box-shadow: none; }
  }
)CSS";

// Text as the page sets it: the spaces typed between two words (two after a full stop, say)
// as one, which is how the page model counts lines; a line's indentation stays.
std::string typeset(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool space = c == ' ' || c == '\t';
    if (space && !out.empty() && out.back() != ' ' && out.back() != '\t' && out.back() != '\n') {
      std::size_t end = i;
      while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
      if (end < text.size() && text[end] != '\n') {
        out += ' ';
        i = end - 1;
        continue;
      }
    }
    out += c;
    // A line breaks only between words: a hyphen inside a word ("--", "well-lit") is joined to
    // what follows it by a word joiner, where a browser would otherwise break.
    if (c == '-' && i + 1 < text.size() && text[i + 1] != ' ' && text[i + 1] != '\t' && text[i + 1] != '\n')
      out += "\u2060";
  }
  return out;
}

void append_runs(std::string& out, const ScreenplayRuns& runs) {
  for (const ScreenplayRun& run : runs) {
    if (run.note) continue;
    if (run.bold) out += "<strong>";
    if (run.italic) out += "<em>";
    if (run.underline) out += "<u>";
    html::append_text(out, typeset(run.text));
    if (run.underline) out += "</u>";
    if (run.italic) out += "</em>";
    if (run.bold) out += "</strong>";
  }
}

void paragraph(std::string& out, std::string_view cls, const ScreenplayRuns& runs) {
  out += "<p class=\"";
  out += cls;
  out += "\">";
  append_runs(out, runs);
  out += "</p>\n";
}

void element(std::string& out, const ScreenplayElement& e) {
  switch (e.kind) {
    case ScreenplayKind::SceneHeading:
      out += "<p class=\"scene-heading\">";
      if (e.scene_number) {
        out += "<span class=\"scene-number left\">";
        html::append_text(out, *e.scene_number);
        out += "</span>";
      }
      append_runs(out, e.runs);
      if (e.scene_number) {
        out += "<span class=\"scene-number right\">";
        html::append_text(out, *e.scene_number);
        out += "</span>";
      }
      out += "</p>\n";
      return;
    case ScreenplayKind::Action:
      return paragraph(out, "action", e.runs);
    case ScreenplayKind::Character: {
      out += "<p class=\"character\">";
      html::append_text(out, e.name);
      for (const std::string& ext : e.extensions) {
        out += " (";
        html::append_text(out, ext);
        out += ")";
      }
      out += "</p>\n";
      return;
    }
    case ScreenplayKind::Dialogue:
      return paragraph(out, "dialogue", e.runs);
    case ScreenplayKind::Parenthetical:
      return paragraph(out, "parenthetical", e.runs);
    case ScreenplayKind::Transition:
      return paragraph(out, "transition", e.runs);
    case ScreenplayKind::Centered:
      return paragraph(out, "centered", e.runs);
    case ScreenplayKind::Lyric:
      return paragraph(out, "lyric", e.runs);
    case ScreenplayKind::DualDialogue:
      out += "<div class=\"dual\">\n<div class=\"dual-side\">\n";
      for (const ScreenplayElement& side : e.left) element(out, side);
      out += "</div>\n<div class=\"dual-side\">\n";
      for (const ScreenplayElement& side : e.right) element(out, side);
      out += "</div>\n</div>\n";
      return;
    case ScreenplayKind::Section:
    case ScreenplayKind::Synopsis:
    case ScreenplayKind::Note:
    case ScreenplayKind::PageBreak:
      return;  // the writer's own, or already a new sheet
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void title_lines(std::string& out, const ScreenplayTitleEntry& entry) {
  for (const ScreenplayRuns& line : entry.lines) {
    out += "<p>";
    append_runs(out, line);
    out += "</p>";
  }
}

std::string title_page(const Screenplay& play) {
  std::map<std::string, const ScreenplayTitleEntry*> by_key;
  for (const ScreenplayTitleEntry& entry : play.title_page) by_key.try_emplace(lower(entry.key), &entry);
  auto block = [&](std::string& out, std::string_view cls, std::initializer_list<const char*> keys) {
    bool any = false;
    for (const char* key : keys) any = any || by_key.count(key);
    if (!any) return;
    out += "<div class=\"";
    out += cls;
    out += "\">";
    for (const char* key : keys)
      if (auto it = by_key.find(key); it != by_key.end()) {
        out += "<div class=\"" + std::string(key == std::string_view("title") ? "title" : "credit") + "\">";
        title_lines(out, *it->second);
        out += "</div>";
      }
    out += "</div>\n";
  };
  std::string out = "<section class=\"sheet title-page\">\n";
  block(out, "title-block", {"title", "credit", "author", "authors", "source"});
  block(out, "extra", {"notes", "copyright"});
  block(out, "contact", {"contact"});
  block(out, "draft", {"draft date", "date"});
  out += "</section>\n";
  return out;
}

// The cue again at the head of a page a speech runs on to, marked as continued (once).
void continued_cue(std::string& out, const ScreenplayElement& cue) {
  ScreenplayElement again = cue;
  bool marked = false;
  for (const std::string& ext : cue.extensions) marked = marked || ext == "CONT'D" || ext == "CONT\u2019D";
  if (!marked) again.extensions.emplace_back("CONT'D");
  element(out, again);
}

bool in_speech(ScreenplayKind kind) {
  return kind == ScreenplayKind::Dialogue || kind == ScreenplayKind::Parenthetical;
}

}  // namespace

std::string build_screenplay_page(std::string_view escaped_title, const Screenplay& play) {
  std::string body;
  if (!play.title_page.empty()) body += title_page(play);
  // One sheet per page of the page model; an element belongs to the page it starts on, and a
  // speech element broken over a page end puts each of its parts on its own page.
  int page = 0;
  auto open_page = [&](int next) {
    while (page < next) {
      if (page > 0) body += "</section>\n";
      ++page;
      body += "<section class=\"sheet\" data-page=\"" + std::to_string(page) + "\">\n";
      // The first page goes unnumbered, as usual in a script.
      if (page > 1) body += "<div class=\"page-number\">" + std::to_string(page) + ".</div>\n";
    }
  };
  const ScreenplayElement* cue = nullptr;  // the speaker while their speech lasts
  for (const ScreenplayElement& e : play.elements) {
    if (e.kind == ScreenplayKind::Character)
      cue = &e;
    else if (!in_speech(e.kind))
      cue = nullptr;
    if (!cue || &e == cue) {
      open_page(e.page);
      element(body, e);
      continue;
    }
    std::vector<ScreenplayPart> whole;
    if (e.parts.empty()) whole.push_back({e.page, e.runs});
    for (const ScreenplayPart& part : e.parts.empty() ? whole : e.parts) {
      if (part.page > page && page > 0) {
        body += "<p class=\"more\">(MORE)</p>\n";
        open_page(part.page);
        continued_cue(body, *cue);
      }
      open_page(part.page);
      ScreenplayElement piece = e;
      piece.runs = part.runs;
      element(body, piece);
    }
  }
  if (page == 0) body += "<section class=\"sheet\" data-page=\"1\">\n";
  body += "</section>\n";

  std::string page_html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page_html += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  page_html += kScreenplayPolicy;
  page_html += "\">\n<title>";
  page_html += escaped_title;
  page_html += "</title>\n<style>";
  page_html += kScreenplayStylesheet;
  page_html += "</style>\n</head>\n<body class=\"screenplay\">\n";
  page_html += body;
  page_html += "</body>\n</html>\n";
  return page_html;
}

}  // namespace quiren
