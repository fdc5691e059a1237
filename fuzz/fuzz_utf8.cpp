// The whole-buffer and streaming validators must agree on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto whole = quiren::utf8::validate(bytes);
  quiren::utf8::StreamValidator stream;
  // Small pieces, and pieces around the vectorised check's block size, so that characters are
  // cut by a piece's end at every place.
  std::size_t chunk = 1;
  if (size > 0) chunk = data[0] % 2 == 0 ? (data[0] % 7) + 1 : (data[0] % 71) + 30;
  for (std::size_t i = 0; i < size; i += chunk) stream.feed(bytes.substr(i, chunk));
  auto streamed = stream.finish();
  if (whole.has_value() != streamed.has_value()) std::abort();
  if (whole && whole->describe() != streamed->describe()) std::abort();
  if (whole && whole->valid_up_to > size) std::abort();
  return 0;
}
