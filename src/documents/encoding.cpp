/*
 * Guesses the legacy encoding of bytes that failed as UTF-8, and converts bytes from a named
 * encoding to UTF-8, both through ICU. The two functions share no state: each opens its own ICU
 * handles, and the closers release them on every exit, throws included. Detection reports failure
 * as an empty result, while conversion throws CommandError.
 */
#include "documents/encoding.h"

#include <memory>

#include "util/error.h"
#include "util/icu.h"

namespace quiren {

namespace {

struct DetectorCloser {
  void operator()(UCharsetDetector* d) const { icu().ucsdet_close(d); }
};

struct ConverterCloser {
  void operator()(UConverter* c) const { icu().ucnv_close(c); }
};

// The detector looks at a prefix; beyond this it only costs time.
constexpr std::size_t kDetectBytes = std::size_t{256} * 1024;

}  // namespace

std::optional<DetectedEncoding> detect_encoding(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorCloser> detector(icu().ucsdet_open(&status));
  if (U_FAILURE(status)) return std::nullopt;
  // The cap of 262144 bytes also keeps the size within int32_t.
  std::string_view sample = bytes.substr(0, kDetectBytes);
  icu().ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
  int32_t count = 0;
  // A failure in setText is caught below too, since ICU calls do nothing when handed a failing
  // status.
  const UCharsetMatch** matches = icu().ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status) || !matches) return std::nullopt;
  // ICU orders matches by falling confidence, so the first usable one is the likeliest.
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode s = U_ZERO_ERROR;
    const char* name = icu().ucsdet_getName(matches[i], &s);
    int32_t confidence = icu().ucsdet_getConfidence(matches[i], &s);
    if (U_FAILURE(s) || !name) continue;
    std::string_view n = name;
    // The text already failed as UTF-8; offering it again would fail the same way.
    if (n == "UTF-8") continue;
    // The name is copied because the match belongs to the detector, which closes on return.
    return DetectedEncoding{std::string(n), confidence};
  }
  return std::nullopt;
}

std::string convert_to_utf8(std::string_view bytes, const std::string& encoding) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> from(icu().ucnv_open(encoding.c_str(), &status));
  if (U_FAILURE(status) || encoding.empty()) throw CommandError("unknown encoding: " + encoding);
  std::unique_ptr<UConverter, ConverterCloser> to(icu().ucnv_open("UTF-8", &status));
  if (U_FAILURE(status)) throw CommandError("unknown encoding: UTF-8");
  // Most encodings give at most three UTF-8 bytes per source byte; a larger result starts
  // again with more room.
  std::string out;
  // Ten source bytes get 46 bytes of room, then 92 after an overflow; empty input still gets 16.
  for (std::size_t room = bytes.size() * 3 + 16;; room *= 2) {
    out.assign(room, '\0');
    char* target = out.data();
    const char* source = bytes.data();
    // Clears the previous round's overflow, which would make the next conversion return at once.
    status = U_ZERO_ERROR;
    icu().ucnv_resetToUnicode(from.get());
    icu().ucnv_resetFromUnicode(to.get());
    icu().ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                         nullptr, nullptr, nullptr, nullptr, true, true, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) throw CommandError("conversion from " + encoding + " failed: " + icu().u_errorName(status));
    // Cuts the unused zero bytes after the last one written.
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
  }
}

}  // namespace quiren
