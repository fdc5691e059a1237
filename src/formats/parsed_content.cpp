/*
 * Writes one screenplay element as tagged JSON, with the kind's name under "type" and whatever
 * that kind carries under "content".
 */
#include "formats/parsed_content.h"

namespace quiren {

namespace {
const char* kind_name(FountainElement::Kind k) {
  switch (k) {
    case FountainElement::Kind::SceneHeading:
      return "SceneHeading";
    case FountainElement::Kind::Action:
      return "Action";
    case FountainElement::Kind::Character:
      return "Character";
    case FountainElement::Kind::Dialogue:
      return "Dialogue";
    case FountainElement::Kind::Parenthetical:
      return "Parenthetical";
    case FountainElement::Kind::Transition:
      return "Transition";
    case FountainElement::Kind::Note:
      return "Note";
    case FountainElement::Kind::PageBreak:
      return "PageBreak";
  }
  // Reached only for a value that is none of the enumerators, since each of them returns inside
  // the switch.
  return "Action";
}
}  // namespace

void to_json(Json& j, const FountainElement& e) {
  j = Json::object();
  j["type"] = kind_name(e.kind);
  switch (e.kind) {
    case FountainElement::Kind::PageBreak:
      return;
    // A heading without a number still writes "scene_number", as null, so the key is there for
    // every heading.
    case FountainElement::Kind::SceneHeading:
      j["content"] = Json{{"text", e.text}, {"scene_number", e.scene_number ? Json(*e.scene_number) : Json(nullptr)}};
      return;
    case FountainElement::Kind::Character:
      j["content"] = Json{{"name", e.text}};
      return;
    default:
      j["content"] = Json{{"text", e.text}};
      return;
  }
}

}  // namespace quiren
