/*
 * Makes the launch token from system random bytes and checks a request's token and headers against
 * the expected values.
 */
#include "shell/common/access_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace quiren {

std::string generate_access_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop fills the rest.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random source for the access token");
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : bytes) {
    // High half first: 0xA7 becomes "a7", so 32 bytes give 64 digits.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool token_equals(std::string_view expected, std::string_view presented) {
  // An empty expected token matches nothing, not even an empty presented one.
  if (expected.empty() || expected.size() != presented.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ presented[i]);
  return diff == 0;
}

bool request_from_own_page(std::string_view host_header, std::string_view origin_header, int port) {
  const std::string own_host = "127.0.0.1:" + std::to_string(port);
  if (host_header != own_host) return false;
  return origin_header.empty() || origin_header == "http://" + own_host;
}

}  // namespace quiren
