// Any input gives a result or a FormatError, and a result is itself valid JSON that reads back
// to the same text: writing again is a fixed point. The reply writer, which writes the result
// straight into a reply, fails alike or gives the same bytes as serialising the result, also
// when it is asked to report what it is done with (and each report is checked by destroying the
// text below it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/format_error.h"
#include "formats/json.h"
#include "formats/parsers.h"
#include "util/json_out.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string raw;
  std::string direct;
  std::string buffer(bytes);
  bool direct_failed = false;
  try {
    std::size_t reported = 0;
    quiren::json::append_parsed_json(direct, buffer,
                                     {[&](std::size_t offset) {
                                        if (offset <= reported || offset > buffer.size()) std::abort();
                                        buffer.replace(reported, offset - reported, offset - reported, '#');
                                        reported = offset;
                                      },
                                      1});
  } catch (const quiren::FormatError&) {
    direct_failed = true;
  }
  try {
    quiren::ParsedContent content = quiren::parse_json(bytes, "fuzz.json");
    std::string serialised;
    quiren::json_out::append_compact(serialised, quiren::Json(content));
    if (direct_failed || direct != serialised) std::abort();
    raw = content.data["raw"].get<std::string>();
  } catch (const quiren::FormatError&) {
    if (!direct_failed) std::abort();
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
