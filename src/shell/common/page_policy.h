#pragma once
#include <string>
#include <string_view>

namespace quiren {

// The page runs with the application's own privileges (its command bridge), so it may load
// nothing but itself: no remote scripts, no frames, no plugins. Styles allow inline attributes
// (the components set them); images may come from the web because documents link to them.
// The policy is fixed per launch while the "Load remote images" setting changes at run time, so
// img-src keeps http/https and the page itself holds remote images back (as placeholders) until
// the setting or a click allows one; document style sheets, which could fetch url()s of their
// own, never reach the page.
std::string_view content_security_policy();

// The scheme and host the desktop page is served from: "quiren://app/index.html".
inline constexpr std::string_view kAppScheme = "quiren";
inline constexpr std::string_view kAppOrigin = "quiren://app";

// Whether a URI is the app's own page (navigations anywhere else are refused).
bool is_app_uri(std::string_view uri);

// Whether a URI may be handed to the system browser: http, https and mailto only, so a page
// link can never start a local program or open a local file.
bool is_external_uri(std::string_view uri);

// The print view shows one exported page and nothing else: the one navigation it allows is its
// own first load of that page (the HTML is loaded with "about:blank" as its address, and the
// document cannot start a navigation before it exists). A <meta refresh>, a link, a frame or a
// redirect inside the document — before or after that load finishes — is refused, so nothing
// remote or local can be pulled into the page that gets printed.
bool print_view_allows_navigation(bool initial_load_seen, std::string_view uri);

}  // namespace quiren
