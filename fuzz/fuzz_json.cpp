// Any input gives a result or a FormatError, and a result is itself valid JSON that reads back
// to the same text: writing again is a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/format_error.h"
#include "formats/parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string raw;
  try {
    raw = quiren::parse_json(bytes, "fuzz.json").data["raw"].get<std::string>();
  } catch (const quiren::FormatError&) {
    return 0;
  }
  std::string again;
  try {
    again = quiren::parse_json(raw, "fuzz.json").data["raw"].get<std::string>();
  } catch (const quiren::FormatError&) {
    std::abort();  // our own output must read back
  }
  if (again != raw) std::abort();
  return 0;
}
