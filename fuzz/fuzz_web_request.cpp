// The web host's decision on any request: method, path and query, and the headers that matter,
// one per line. Besides "no crash", it checks the rules the decision must never break, so a
// fuzzer that finds a way around them stops with a reproducer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/common/local_files.h"
#include "shell/common/request_gate.h"

namespace {

void require(bool rule) {
  if (!rule) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quiren;
  static const WebKeys keys = [] {
    WebKeys k;
    k.token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    k.launch = "a1b2c3d4e5f60718";
    k.asset_key = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
    k.port = 8123;
    return k;
  }();

  // method \n target \n Host \n Origin \n Content-Type \n X-Quiren-Token \n Cookie \n (image bytes)
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  while (lines.size() < 7) {
    std::size_t nl = input.find('\n');
    lines.push_back(input.substr(0, nl));
    input = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
  }
  std::string_view target = lines[1];
  std::size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
  std::string token_query = query_param(query, "token").value_or("");

  WebRequest request{lines[0], path, lines[2], lines[3], lines[4], lines[5], token_query, lines[6]};
  WebDecision d = decide_web_request(keys, request);

  require(d.status == 200 || d.status == 403 || d.status == 404 || d.status == 405 || d.status == 415);
  require(d.status == 200 || !d.message.empty());
  if (d.status == 200) {
    // Nothing is served to a foreign host or origin.
    require(request.host == "127.0.0.1:8123");
    require(request.origin.empty() || request.origin == "http://127.0.0.1:8123");
    const bool token = request.token_header == keys.token || request.token_query == keys.token;
    switch (d.route) {
      case WebRoute::Invoke:
        require(request.token_header == keys.token && request.method == "POST");
        require(is_json_content_type(request.content_type));
        break;
      case WebRoute::Events:
      case WebRoute::DocImage:
      case WebRoute::Redirect:
      case WebRoute::Page:
        require(token);  // never a cookie
        break;
      case WebRoute::Asset:
        require(path.starts_with(web_page_path(keys)));
        break;
    }
    if (d.set_asset_cookie) require(token && d.route == WebRoute::Page);
  }

  // The image route's own helpers on the same input.
  if (auto p = query_param(query, "path")) {
    if (auto mime = doc_image_mime(*p)) (void)image_bytes_match(*mime, input);
  }
  for (std::string_view mime : {"image/png", "image/avif", "image/svg+xml", "image/x-icon", "image/webp"})
    (void)image_bytes_match(mime, input);
  return 0;
}
