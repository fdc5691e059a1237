/*
 * Makes the keys of a launch and decides for each request whether to serve a route or refuse with
 * a status. decide_web_request checks host and origin first, then picks a group of routes by path,
 * then wants a credential, and only after that looks at the method. A page load leads to the
 * cookie that later asset requests bring back; its name and path come from the same keys on both
 * occasions. generate_web_keys leaves the port at 0, so it has to be filled in before requests are
 * decided.
 */
#include "shell/common/request_gate.h"

#include <cctype>

#include "shell/common/access_token.h"

namespace quiren {

namespace {

constexpr std::string_view kInvokePrefix = "/api/invoke/";
constexpr std::string_view kEventsPath = "/api/events";
constexpr std::string_view kDocImagePath = "/_doc-image";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A cookie with the right name but a wrong value does not end the search, because a header can
// carry the same name more than once.
bool cookie_matches(std::string_view expected, std::string_view header, std::string_view name) {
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

// The decision keeps only a view of the message, so the text must outlive it, as the constants
// below do.
WebDecision refuse(int status, std::string_view message) {
  WebDecision d;
  d.status = status;
  d.message = message;
  return d;
}

WebDecision serve(WebRoute route) {
  WebDecision d;
  d.route = route;
  return d;
}

constexpr std::string_view kForeign = "This address answers only its own page.\n";
constexpr std::string_view kNoToken = "This address needs the token printed by quiren-web.\n";
constexpr std::string_view kNotJson = "Commands take a JSON body: send it with \"Content-Type: application/json\".\n";
constexpr std::string_view kMethod = "This address does not take that method.\n";
constexpr std::string_view kNotFound = "Nothing here.\n";

}  // namespace

WebKeys generate_web_keys() {
  WebKeys keys;
  keys.token = generate_access_token();
  // The launch segment is cut to 16 characters; the token and the asset key keep their full
  // length.
  keys.launch = generate_access_token().substr(0, 16);
  keys.asset_key = generate_access_token();
  return keys;
}

std::string web_page_path(const WebKeys& keys) {
  return "/" + keys.launch + "/";
}

std::string web_asset_cookie_name(const WebKeys& keys) {
  return "quiren_page_" + keys.launch;
}

std::string web_asset_cookie(const WebKeys& keys) {
  // No Domain attribute: host-only. The path keeps it away from every other URL of 127.0.0.1,
  // whichever port serves it.
  return web_asset_cookie_name(keys) + "=" + keys.asset_key + "; Path=" + web_page_path(keys) +
         "; HttpOnly; SameSite=Strict";
}

bool is_json_content_type(std::string_view content_type) {
  // Parameters are cut off before comparing, so "Application/JSON; charset=utf-8" is compared as
  // "Application/JSON". Without a semicolon the whole value is used.
  std::string_view type = trim(content_type.substr(0, content_type.find(';')));
  constexpr std::string_view kJson = "application/json";
  if (type.size() != kJson.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(type[i])) != kJson[i]) return false;
  return true;
}

WebDecision decide_web_request(const WebKeys& keys, const WebRequest& request) {
  if (!request_from_own_page(request.host, request.origin, keys.port)) return refuse(403, kForeign);
  const bool by_header = token_equals(keys.token, request.token_header);
  const bool by_query = token_equals(keys.token, request.token_query);
  const bool is_get = request.method == "GET" || request.method == "HEAD";
  const std::string_view path = request.path;

  if (path.starts_with(kInvokePrefix)) {
    // A token in the query is not enough here, unlike on the other routes.
    if (!by_header) return refuse(403, kNoToken);
    if (request.method != "POST") return refuse(405, kMethod);
    if (!is_json_content_type(request.content_type)) return refuse(415, kNotJson);
    return serve(WebRoute::Invoke);
  }
  if (path == kEventsPath || path == kDocImagePath) {
    if (!by_header && !by_query) return refuse(403, kNoToken);
    if (!is_get) return refuse(405, kMethod);
    return serve(path == kEventsPath ? WebRoute::Events : WebRoute::DocImage);
  }
  // The prefix ends in a slash, so "/<launch>" without one does not match and is treated as an
  // unknown path at the end.
  const std::string page = web_page_path(keys);
  if (path.starts_with(page)) {
    const bool is_page = path.size() == page.size() || path.substr(page.size()) == "index.html";
    // The cookie is not considered for the page itself, so only the token can lead to a new
    // cookie.
    const bool by_cookie =
        !is_page && cookie_matches(keys.asset_key, request.cookie_header, web_asset_cookie_name(keys));
    if (!by_header && !by_query && !by_cookie) return refuse(403, kNoToken);
    if (!is_get) return refuse(405, kMethod);
    WebDecision d = serve(is_page ? WebRoute::Page : WebRoute::Asset);
    d.set_asset_cookie = is_page;
    return d;
  }
  // Unknown paths want the token before they get a 404, so a caller without it sees the same 403
  // as on a real route.
  if (!by_header && !by_query) return refuse(403, kNoToken);
  // The address printed by older launches ("/?token=…") still finds the page.
  if (path == "/" && is_get) return serve(WebRoute::Redirect);
  return refuse(404, kNotFound);
}

}  // namespace quiren
