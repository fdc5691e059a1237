/*
 * Supplies the content policy text and answers, by string comparison alone, whether a URI is the
 * app's own page, may go to the system browser, or is the print view's first load.
 */
#include "shell/common/page_policy.h"

#include <cctype>

namespace quiren {

std::string_view content_security_policy() {
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob: https: http:; font-src 'self' data:; connect-src 'self'; "
         "worker-src 'self' blob:; frame-src 'none'; child-src 'none'; object-src 'none'; "
         "base-uri 'self'; form-action 'none'";
}

namespace {

// Returns empty when there is no colon or a character before it cannot belong to a scheme, so
// "/a:b" has none.
std::string lower_scheme(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  std::string s(uri.substr(0, colon));
  for (char& c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  // "quiren://app.evil" or "quiren://app@x" are other hosts.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_external_uri(std::string_view uri) {
  std::string scheme = lower_scheme(uri);
  // 7 is the length of "mailto:", so something must follow it.
  if (scheme == "mailto") return uri.size() > 7;
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = uri.substr(scheme.size() + 1);
  return rest.starts_with("//") && rest.size() > 2;
}

bool print_view_allows_navigation(bool initial_load_seen, std::string_view uri) {
  return !initial_load_seen && uri == "about:blank";
}

}  // namespace quiren
