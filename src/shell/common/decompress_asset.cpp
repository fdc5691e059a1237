/*
 * Unpacks one Brotli asset into a string of its recorded original size, and throws if decoding
 * fails or the length differs.
 */
#include <brotli/decode.h>

#include <stdexcept>

#include "shell/common/embedded_assets.h"

namespace quiren {

std::string decompress_asset(const Asset& asset) {
  std::string out(asset.original_size, '\0');
  // On entry this is the room in `out`; the decoder overwrites it with the number of bytes
  // written.
  std::size_t size = out.size();
  if (asset.original_size == 0) return out;
  auto result = BrotliDecoderDecompress(asset.size, asset.data, &size, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.original_size)
    throw std::runtime_error("embedded asset " + std::string(asset.path) + " is damaged");
  return out;
}

}  // namespace quiren
