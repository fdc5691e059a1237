// The export page builder: the first line of the input is the theme JSON, the rest the
// document. Every input gives a whole page or the decode error, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "export/export_document.h"
#include "util/error.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nl = input.find('\n');
  std::optional<std::string> theme;
  std::string_view doc = input;
  if (nl != std::string_view::npos) {
    theme = std::string(input.substr(0, nl));
    doc = input.substr(nl + 1);
  }
  try {
    std::string page = quiren::export_page_from_bytes(doc, "/fuzz/doc.md", theme);
    if (!page.starts_with("<!DOCTYPE html>\n") || !page.ends_with("</html>\n")) std::abort();
    // Nothing from the theme may close the style element early.
    if (page.find("</style>") != page.rfind("</style>", page.find("<body>"))) std::abort();
    // The body is sanitised. Text escapes "<", so every "<" opens a tag we wrote; inside a tag
    // quotes in values are escaped, so ' on…="' can only be an attribute.
    std::string_view body = std::string_view(page).substr(page.find("<body>"));
    for (auto lt = body.find('<'); lt != std::string_view::npos; lt = body.find('<', lt + 1)) {
      std::string_view tag = body.substr(lt, body.find('>', lt) - lt);
      for (std::string_view banned : {"<script", "<style", "<iframe", "<object", "<embed", "<meta", "<link", "<svg",
                                      "<math", "<form", "<base", "<template", "<noscript", "<textarea"})
        if (tag.starts_with(banned)) std::abort();
      if (tag.find("href=\"javascript:") != std::string_view::npos) std::abort();
      for (auto on = tag.find(" on"); on != std::string_view::npos; on = tag.find(" on", on + 1)) {
        std::size_t end = on + 3;
        while (end < tag.size() && tag[end] >= 'a' && tag[end] <= 'z') ++end;
        if (tag.substr(end, 2) == "=\"") std::abort();
      }
    }
  } catch (const quiren::CommandError&) {
    if (quiren::utf8::is_valid(doc)) std::abort();
  }
  return 0;
}
