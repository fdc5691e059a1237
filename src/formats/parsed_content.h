#pragma once
#include <optional>
#include <string>
#include <vector>

#include "util/json_out.h"

namespace quiren {

// The tagged parse result: {"format": variant name, "data": the variant's members in order}.
struct ParsedContent {
  std::string format;  // "Plaintext", "Markdown", "Csv", "Json", "Yaml", "Fountain", "Ini", "Code"
  Json data;
};

inline void to_json(Json& j, const ParsedContent& c) {
  j = Json::object();
  j["format"] = c.format;
  j["data"] = c.data;
}

// Moves the payload instead of copying it: a large document's text is several times the
// file's size once copied, escaped and sent.
inline Json into_json(ParsedContent&& c) {
  Json j = Json::object();
  j["format"] = std::move(c.format);
  j["data"] = std::move(c.data);
  return j;
}

struct TocEntry {
  unsigned level = 1;
  std::string text;
  std::string id;
};
inline void to_json(Json& j, const TocEntry& e) {
  j = Json{{"level", e.level}, {"text", e.text}, {"id", e.id}};
}

struct Frontmatter {
  std::optional<std::string> title;
  std::optional<std::string> date;
  std::vector<std::string> tags;
};
inline void to_json(Json& j, const Frontmatter& f) {
  j = Json::object();
  j["title"] = f.title ? Json(*f.title) : Json(nullptr);
  j["date"] = f.date ? Json(*f.date) : Json(nullptr);
  j["tags"] = f.tags;
}

// A screenplay element. `type` is the kind's name; PageBreak carries no content.
struct FountainElement {
  enum class Kind { SceneHeading, Action, Character, Dialogue, Parenthetical, Transition, Note, PageBreak };
  Kind kind = Kind::Action;
  std::string text;                         // the text, or the character's name
  std::optional<std::string> scene_number;  // SceneHeading only
};
void to_json(Json& j, const FountainElement& e);

struct IniEntry {
  std::string key;
  std::string value;
  std::optional<std::string> comment;
};
inline void to_json(Json& j, const IniEntry& e) {
  j = Json::object();
  j["key"] = e.key;
  j["value"] = e.value;
  j["comment"] = e.comment ? Json(*e.comment) : Json(nullptr);
}

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;
};
inline void to_json(Json& j, const IniSection& s) {
  j = Json::object();
  j["name"] = s.name;
  j["entries"] = s.entries;
}

}  // namespace quiren
