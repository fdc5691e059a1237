#include <future>
#include <system_error>
#include <vector>

#include "formats/format.h"
#include "formats/markdown_cmark.h"
#include "formats/markdown_frontmatter.h"
#include "formats/markdown_html.h"
#include "formats/markdown_toc.h"
#include "formats/parsers.h"

namespace quiren {

ParsedContent parse_markdown(std::string_view bytes, std::string_view /*path*/) {
  require_utf8(bytes);
  auto split = markdown::split_frontmatter(bytes);
  // The two readings of the body are independent; the contents pass runs beside the
  // rendering pass so a large document costs little more than one parse.
  auto contents = [body = split.body] { return markdown::build_toc(body); };
  std::future<std::vector<TocEntry>> toc;
  try {
    toc = std::async(std::launch::async, contents);
  } catch (const std::system_error&) {
    toc = std::async(std::launch::deferred, contents);  // no thread to spare: run it inline
  }
  std::string html;
  {
    markdown::Document doc = markdown::parse(split.body, markdown::Dialect::Gfm);
    html = markdown::render_html(doc.get(), markdown::HeadingStyle::Anchored);
  }
  Json data = Json::object();
  data["html"] = std::move(html);
  data["toc"] = toc.get();
  if (split.block) {
    data["frontmatter"] = markdown::read_frontmatter(*split.block);
  } else {
    data["frontmatter"] = nullptr;
  }
  return {"Markdown", std::move(data)};
}

}  // namespace quiren
