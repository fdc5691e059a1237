/*
 * Takes the title from the text's front matter when it can and derives it from the path otherwise.
 * The returned title is raw, so it has to pass through the escaping step before it goes into HTML.
 */
#include "export/export_title.h"

#include <filesystem>

#include "formats/markdown_frontmatter.h"
#include "util/html_escape.h"
#include "util/text.h"
#include "util/utf8.h"

namespace quiren {

namespace {

std::string file_stem(std::string_view path) {
  std::string_view p = path;
  // "notes/" names the folder "notes", as the path's last component.
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  std::filesystem::path name = std::filesystem::path(std::string(p)).filename();
  std::string n = name.string();
  if (n.empty() || n == "." || n == ".." || n == "/") return "Untitled";
  // Drops the last extension alone: "a.tar.gz" gives "a.tar", and ".env" stays whole because a
  // leading dot starts no extension.
  std::string stem = name.stem().string();
  if (stem.empty() || !utf8::is_valid(stem)) return "Untitled";
  return stem;
}

}  // namespace

std::string export_title(std::string_view text, std::string_view path) {
  auto split = markdown::split_frontmatter(text);
  if (split.block) {
    std::string found;
    markdown::for_each_line(*split.block, [&](std::string_view raw) {
      // The callback cannot stop the iteration, so later lines are ignored once a title is held.
      if (!found.empty()) return;
      std::string_view line = text::trim(raw);
      if (!line.starts_with("title:")) return;
      found = std::string(markdown::unquote(line.substr(6)));
    });
    if (!found.empty()) return found;
  }
  return file_stem(path);
}

std::string escape_title(std::string_view title) {
  return html::attribute(title);
}

}  // namespace quiren
