// Paths between the page and the back end: whatever bytes a file name holds, the form sent to
// the page must come back as the very same bytes, and valid text without U+FFFD must pass as it
// is. Text the page makes up (typed or pasted) must decode without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/path_text.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quiren;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string shown = path_for_page(bytes);
  if (utf8::validate(shown).has_value()) std::abort();  // the page gets UTF-8 only
  if (path_from_page(shown) != bytes) std::abort();
  if (!utf8::validate(bytes).has_value() && bytes.find("\xEF\xBF\xBD") == std::string_view::npos && shown != bytes)
    std::abort();
  (void)path_from_page(bytes);
  return 0;
}
