#include "shell/common/access_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace quiren {

std::string generate_access_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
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
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool token_equals(std::string_view expected, std::string_view presented) {
  if (expected.empty() || expected.size() != presented.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ presented[i]);
  return diff == 0;
}

std::string token_cookie_name(int port) {
  return "quiren_token_" + std::to_string(port);
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool cookie_matches(std::string_view expected, std::string_view header, const std::string& name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    std::string_view pair = trim(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim(pair.substr(0, eq)) == name && token_equals(expected, trim(pair.substr(eq + 1)))) return true;
  }
  return false;
}

}  // namespace

bool request_authorised(std::string_view expected, const PresentedToken& presented, int port) {
  return token_equals(expected, presented.header) || token_equals(expected, presented.query) ||
         cookie_matches(expected, presented.cookie_header, token_cookie_name(port));
}

bool request_from_own_page(std::string_view host_header, std::string_view origin_header, int port) {
  const std::string own_host = "127.0.0.1:" + std::to_string(port);
  if (host_header != own_host) return false;
  return origin_header.empty() || origin_header == "http://" + own_host;
}

}  // namespace quiren
