/*
 * Turns a screenplay into JSON: the bytes are checked as UTF-8, the title page is split off, and
 * the body left over feeds the elements, the scene count and the page estimate.
 */
#include "formats/format.h"
#include "formats/fountain_body.h"
#include "formats/fountain_title_page.h"
#include "formats/parsers.h"
#include "util/text.h"

namespace quiren {

namespace {
constexpr std::size_t kLinesPerPage = 56;
}

ParsedContent parse_fountain(std::string_view bytes, std::string_view /*path*/) {
  require_utf8(bytes);
  FountainTitlePage page = split_title_page(bytes);
  std::vector<FountainElement> elements = classify_fountain_body(page.body);

  std::size_t scenes = 0;
  for (const auto& e : elements)
    if (e.kind == FountainElement::Kind::SceneHeading) ++scenes;
  std::size_t body_lines = text::line_count(page.body);
  // Rounds up: 56 lines make 1 page, 57 make (57 + 55) / 56 = 2, and an empty body still counts as
  // 1.
  std::size_t pages = body_lines == 0 ? 1 : (body_lines + kLinesPerPage - 1) / kLinesPerPage;

  Json title = Json::object();
  for (auto& [key, value] : page.entries) title[key] = value;
  Json data = Json::object();
  data["title_page"] = std::move(title);
  data["elements"] = elements;
  data["scene_count"] = scenes;
  data["page_estimate"] = pages;
  return {"Fountain", std::move(data)};
}

}  // namespace quiren
