// The stored-configuration reader must survive any bytes, and whatever it accepts must
// survive a save: written back and read again, it is the same record, in the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = quiren::parse_stored_config(text);
  if (!config) return 0;
  std::string stored = quiren::stored_config_text(*config);
  auto again = quiren::parse_stored_config(stored);
  if (!again || !(*again == *config)) std::abort();
  if (quiren::stored_config_text(*again) != stored) std::abort();
  return 0;
}
