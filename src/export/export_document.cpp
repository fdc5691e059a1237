#include "export/export_document.h"

#include "documents/open.h"
#include "export/export_colors.h"
#include "export/export_images.h"
#include "export/export_page.h"
#include "export/export_sanitize.h"
#include "export/export_screenplay.h"
#include "export/export_title.h"
#include "formats/markdown_cmark.h"
#include "formats/markdown_frontmatter.h"
#include "formats/markdown_html.h"
#include "formats/registry.h"
#include "formats/screenplay.h"
#include "util/error.h"
#include "util/utf8.h"

namespace quiren {

std::string export_page_from_bytes(std::string_view bytes, std::string_view path,
                                   const std::optional<std::string>& theme_json) {
  if (auto bad = utf8::validate(bytes)) throw CommandError("UTF-8 decode failed: " + bad->describe());
  if (const FormatDescriptor* format = FormatRegistry().detect(path); format && format->id == "fountain") {
    // A script prints and exports in its own typeset layout, from the same page model the
    // reader's page view shows.
    Screenplay play = read_screenplay(bytes);
    std::string title;
    for (const ScreenplayTitleEntry& entry : play.title_page) {
      if (!title.empty() || (entry.key != "Title" && entry.key != "title")) continue;
      for (const ScreenplayRuns& line : entry.lines) {
        if (!title.empty()) title += ' ';
        for (const ScreenplayRun& run : line) title += run.text;
      }
    }
    if (title.empty()) title = export_title(bytes, path);
    return build_screenplay_page(escape_title(title), play);
  }
  std::string title = escape_title(export_title(bytes, path));
  auto split = markdown::split_frontmatter(bytes);
  std::string body;
  {
    markdown::Document doc = markdown::parse(split.body, markdown::Dialect::Gfm);
    body = markdown::render_html(doc.get(), markdown::HeadingStyle::Inline);
  }
  // Raw HTML in the document is the only markup we did not write ourselves; the page that
  // leaves the reader must not run or fetch anything it holds.
  body = sanitize_export_html(body, [&](std::string_view src) { return embed_image(src, path); });
  return build_export_page(title, export_colors(theme_json), body);
}

std::string export_page_from_file(const std::string& path, const std::optional<std::string>& theme_json) {
  return export_page_from_bytes(read_document(path), path, theme_json);
}

}  // namespace quiren
