// Any bytes either parse as Markdown or fail with the encoding error; the result's HTML and
// contents must be valid UTF-8 so the page can always take them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/format_error.h"
#include "formats/parsers.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    quiren::ParsedContent content = quiren::parse_markdown(bytes, "fuzz.md");
    const auto& html = content.data["html"].get_ref<const std::string&>();
    if (!quiren::utf8::is_valid(html)) std::abort();
    for (const auto& entry : content.data["toc"])
      if (entry["level"].get<int>() < 1 || entry["level"].get<int>() > 6) std::abort();
  } catch (const quiren::FormatError& e) {
    if (e.kind() != quiren::FormatError::Kind::Encoding || quiren::utf8::is_valid(bytes)) std::abort();
  }
  return 0;
}
