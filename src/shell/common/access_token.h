#pragma once
#include <string>
#include <string_view>

namespace quiren {

// The secret a loopback host hands to its own page at launch. Other local programs and web
// pages open in the user's browser can reach 127.0.0.1 too; without the token they get nothing.
std::string generate_access_token();  // 64 hex digits from the system's random source

// Compares in time independent of where the first difference lies.
bool token_equals(std::string_view expected, std::string_view presented);

// The places a request may carry the token: the "X-Quiren-Token" header (fetch), the "token"
// query parameter (the page's own URL, EventSource) or the per-port cookie that answering the
// page sets (the page's scripts, styles and fonts, which cannot carry headers).
struct PresentedToken {
  std::string header;
  std::string query;
  std::string cookie_header;  // the whole Cookie header
};

// The cookie name for one port: cookies are shared by every port of a host, so two hosts
// running side by side must not overwrite each other's token.
std::string token_cookie_name(int port);

bool request_authorised(std::string_view expected, const PresentedToken& presented, int port);

// Whether a request names this host's own page: `Host` exactly "127.0.0.1:<port>" and, when the
// browser sent an `Origin`, exactly "http://127.0.0.1:<port>". A browser attaches our cookie to
// requests that other pages start — any other port of 127.0.0.1 counts as the same site, and a
// hostile name can be pointed at 127.0.0.1 (DNS rebinding) — so the token alone is not enough:
// such requests carry a foreign Origin or Host and are refused before anything runs.
bool request_from_own_page(std::string_view host_header, std::string_view origin_header, int port);

}  // namespace quiren
