#include <optional>

#include "formats/format.h"
#include "formats/parsers.h"
#include "formats/text_lines.h"
#include "util/text.h"

namespace quiren {

namespace {

// Splits what follows the separator into the value and an inline comment. "#" and ";" start a
// comment only outside quotes, so a quoted "#" stays in the value; an unclosed quote runs to
// the end of the line.
IniEntry split_value(std::string_view key, std::string_view rest) {
  IniEntry entry{std::string(key), std::string(rest), std::nullopt};
  char quote = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#' || c == ';') {
      entry.value = std::string(text::trim(rest.substr(0, i)));
      entry.comment = std::string(text::trim(rest.substr(i + 1)));
      break;
    }
  }
  return entry;
}

}  // namespace

ParsedContent parse_ini(std::string_view bytes, std::string_view /*path*/) {
  require_utf8(bytes);
  std::vector<IniSection> sections;
  std::vector<IniEntry> global;
  std::optional<IniSection> current;

  for (const TextLine& line : split_lines(bytes)) {
    std::string_view l = text::trim(line.content);
    if (l.empty() || l.front() == '#' || l.front() == ';') continue;
    if (l.front() == '[' && l.back() == ']' && l.size() >= 2) {
      if (current) sections.push_back(std::move(*current));
      current = IniSection{std::string(text::trim(l.substr(1, l.size() - 2))), {}};
      continue;
    }
    auto sep = l.find('=');
    if (sep == std::string_view::npos) sep = l.find(':');
    if (sep == std::string_view::npos) continue;
    IniEntry entry = split_value(text::trim(l.substr(0, sep)), text::trim(l.substr(sep + 1)));
    (current ? current->entries : global).push_back(std::move(entry));
  }
  if (current) sections.push_back(std::move(*current));

  Json data = Json::object();
  data["sections"] = sections;
  data["global"] = global;
  return {"Ini", std::move(data)};
}

}  // namespace quiren
