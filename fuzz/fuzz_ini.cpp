// Any input gives a result or a FormatError; never a crash, a hang or another exception.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/format_error.h"
#include "formats/parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    quiren::Json out = quiren::parse_ini(bytes, "fuzz.ini");
    (void)out.dump();
  } catch (const quiren::FormatError&) {
  }
  return 0;
}
