#pragma once
#include <string>
#include <string_view>

namespace quiren {

// Which requests the loopback web host answers, decided from the request alone (no I/O), so the
// whole decision can be tested and fuzzed apart from the HTTP server.
//
// Other programs and every web page the user has open can reach 127.0.0.1 too, and a browser
// sends cookies to every port of a host alike. So:
// - commands (`/api/invoke/NAME`) are authorised by the `X-Quiren-Token` header only, and take
//   a JSON body (a foreign page cannot set either without a CORS preflight, which we never grant);
// - the event stream and document images, which the page opens as URLs (EventSource, <img>)
//   that cannot carry headers, take the token as the `token` query parameter as well;
// - the page itself lives under a path unique to this launch ("/<launch>/", also as
//   "/<launch>/index.html") and is fetched with the token in its address; that sets a cookie
//   holding a separate asset key, host-only and limited to that path, which lets the page's
//   scripts, styles and fonts (every other file under that path) load and opens nothing else. Another port's server
//   never sees it unless it serves that same path, and even then it only unlocks the application's own public files.
// - `Host` must be exactly "127.0.0.1:<port>" (DNS rebinding) and a browser's `Origin`, when
//   present, the page's own.

enum class WebRoute { Page, Asset, Invoke, Events, DocImage, Redirect };

struct WebKeys {
  std::string token;      // the secret printed at launch
  std::string launch;     // the page's path segment for this launch (hex)
  std::string asset_key;  // the cookie's value; opens the page's own files only
  int port = 0;
};

// Fresh keys for one launch (from the system's random source).
WebKeys generate_web_keys();

struct WebRequest {
  std::string_view method;
  std::string_view path;  // without the query string
  std::string_view host;
  std::string_view origin;        // "" when the request has none
  std::string_view content_type;  // "" when the request has none
  std::string_view token_header;  // X-Quiren-Token
  std::string_view token_query;   // the decoded "token" query parameter
  std::string_view cookie_header;
};

struct WebDecision {
  int status = 200;  // 200: serve `route`; anything else: answer with this status and `message`
  WebRoute route = WebRoute::Page;
  std::string_view message;
  bool set_asset_cookie = false;  // a page load with the token: hand out the asset cookie
};

WebDecision decide_web_request(const WebKeys& keys, const WebRequest& request);

// "/<launch>/": where the page lives this launch.
std::string web_page_path(const WebKeys& keys);
// The cookie's name, and the whole Set-Cookie value the page load answers with.
std::string web_asset_cookie_name(const WebKeys& keys);
std::string web_asset_cookie(const WebKeys& keys);

// Whether a Content-Type names JSON ("application/json", any case, parameters allowed).
bool is_json_content_type(std::string_view content_type);

}  // namespace quiren
