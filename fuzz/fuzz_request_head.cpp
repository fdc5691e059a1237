// Where a request head ends, as the web host's waiting room finds it while bytes trickle in: the
// answer may only appear once the head is whole, never moves as more bytes arrive, and always
// ends on the empty line after a line's LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/common/waiting_room.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quiren;
  std::string_view buffered(reinterpret_cast<const char*>(data), size);
  const std::size_t end = request_head_end(buffered);
  if (end != std::string_view::npos) {
    if (end > size || end < 3) std::abort();
    if (buffered.substr(end - 3, 3) != "\n\r\n") std::abort();
  }
  // Fed a piece at a time, the head ends at the same place, and not before all of it is in.
  const std::size_t step = size > 0 ? (data[0] % 13) + 1 : 1;
  for (std::size_t k = 0; k <= size; k += step) {
    const std::size_t seen = request_head_end(buffered.substr(0, k));
    if (end == std::string_view::npos || k < end) {
      if (seen != std::string_view::npos) std::abort();
    } else if (seen != end) {
      std::abort();
    }
  }
  return 0;
}
