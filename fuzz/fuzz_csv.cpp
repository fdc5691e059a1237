// Any input gives a result or a FormatError, and reading it in pieces gives the same outcome
// as reading it whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/csv_stream.h"
#include "formats/format_error.h"
#include "formats/parsers.h"

namespace {
std::string outcome_of(auto&& parse) {
  try {
    return quiren::Json(parse()).dump();
  } catch (const quiren::FormatError& e) {
    return e.what();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string whole = outcome_of([&] { return quiren::parse_csv(bytes, "fuzz.csv"); });
  std::string streamed = outcome_of([&] {
    quiren::CsvStreamParser stream("fuzz.csv");
    std::size_t piece = size > 0 ? (data[0] % 13) + 1 : 1;
    for (std::size_t at = 0; at < size; at += piece)
      if (!stream.feed(bytes.substr(at, piece))) break;
    return stream.finish();
  });
  if (whole != streamed) std::abort();
  return 0;
}
