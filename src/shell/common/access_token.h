#pragma once
#include <string>
#include <string_view>

namespace quiren {

// The secret a loopback host hands to its own page at launch. Other local programs and web
// pages open in the user's browser can reach 127.0.0.1 too; without the token they get nothing.
std::string generate_access_token();  // 64 hex digits from the system's random source

// Compares in time independent of where the first difference lies.
bool token_equals(std::string_view expected, std::string_view presented);

// Whether a request names this host's own page: `Host` exactly "127.0.0.1:<port>" and, when the
// browser sent an `Origin`, exactly "http://127.0.0.1:<port>". Other pages can make the browser
// send requests here — any other port of 127.0.0.1 counts as the same site, and a hostile name
// can be pointed at 127.0.0.1 (DNS rebinding) — and such requests carry a foreign Origin or
// Host: they are refused before anything runs, whatever else they hold.
bool request_from_own_page(std::string_view host_header, std::string_view origin_header, int port);

}  // namespace quiren
