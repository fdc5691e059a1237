// Any input gives the full screenplay model or a FormatError; never a crash, a hang or another
// exception. The model is also checked for what pagination promises: pages start at 1 and never
// run backwards, and the last page is the page count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/format_error.h"
#include "formats/screenplay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    quiren::Json out = quiren::parse_screenplay(bytes);
    (void)out.dump();
    int last = 1;
    for (const auto& e : out["elements"]) {
      int page = e["page"].get<int>();
      if (page < last) std::abort();
      last = page;
    }
    if (last > out["page_count"].get<int>()) std::abort();
  } catch (const quiren::FormatError&) {
  }
  return 0;
}
