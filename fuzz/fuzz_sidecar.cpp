// Any sidecar file text: a record or nothing, never a crash; a record read saves and reads
// back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sidecar/sidecar_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto sidecar = quiren::parse_sidecar(text);
  if (!sidecar) return 0;
  auto again = quiren::parse_sidecar(quiren::serialize_sidecar(*sidecar));
  if (!again || !(*again == *sidecar)) std::abort();
  return 0;
}
