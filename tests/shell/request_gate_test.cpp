/*
 * Checks the decision made on a web request before it is served: which route it is, and whether it
 * brings the proof that route demands. decide_web_request weighs the launch's WebKeys against the
 * method, path, host, origin, content type, header, query and cookie, and answers with a status, a
 * route and whether to set the asset cookie. The tables use fixed keys so that paths and cookies
 * can be spelt out; the last test looks at generated ones.
 */
#include "shell/common/request_gate.h"

#include <gtest/gtest.h>

using namespace quiren;

namespace {

// The launch value is also the first path segment of the page and part of its cookie's name, and
// the port must agree with the host in the requests below, so changing either here means changing
// the literals in the tests.
WebKeys keys() {
  WebKeys k;
  k.token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  k.launch = "a1b2c3d4e5f60718";
  k.asset_key = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
  k.port = 8123;
  return k;
}

TEST(RequestGate, EachRouteTakesOnlyItsOwnProofOfTheToken) {
  const WebKeys k = keys();
  // The wrong value differs from the token in its first character alone and has the same length,
  // so it is refused for its content and not for its size.
  const std::string t = k.token, other = "f" + t.substr(1), asset = k.asset_key;
  const std::string page_cookie = web_asset_cookie_name(k) + "=" + asset;
  const std::string token_cookie = "quiren_token_8123=" + t;  // what earlier launches set
  const std::string json = "application/json";
  // The header, query and cookie fields hold whatever proof the request brings in that place; an
  // empty string means none.
  struct Case {
    const char* what;
    std::string method, path, content_type, header, query, cookie;
    int status;
  };
  // A good token does not excuse the rest: a wrong method still gives 405 and a wrong content type
  // 415. An unknown path gives 404 to a caller with the token but 403 to one without, so the
  // answer does not tell strangers which paths exist.
  const Case cases[] = {
      // commands: the header, nothing else
      {"command with the header", "POST", "/api/invoke/get_settings", json, t, "", "", 200},
      {"command with the token as a query", "POST", "/api/invoke/get_settings", json, "", t, "", 403},
      {"command with the token as a cookie", "POST", "/api/invoke/get_settings", json, "", "", token_cookie, 403},
      {"command with the page's cookie", "POST", "/api/invoke/get_settings", json, "", "", page_cookie, 403},
      {"command with a wrong header", "POST", "/api/invoke/get_settings", json, other, "", "", 403},
      {"command by GET", "GET", "/api/invoke/get_settings", json, t, "", "", 405},
      {"command as text/plain", "POST", "/api/invoke/toggle_pin", "text/plain", t, "", "", 415},
      {"command as a form", "POST", "/api/invoke/toggle_pin", "application/x-www-form-urlencoded", t, "", "", 415},
      {"command without a type", "POST", "/api/invoke/toggle_pin", "", t, "", "", 415},
      {"command with a charset", "POST", "/api/invoke/x", "Application/JSON; charset=utf-8", t, "", "", 200},
      {"command as json-ish", "POST", "/api/invoke/x", "application/jsonp", t, "", "", 415},
      // events and images: the header or the query, never a cookie
      {"events with the query", "GET", "/api/events", "", "", t, "", 200},
      {"events with the header", "GET", "/api/events", "", t, "", "", 200},
      {"events with a cookie", "GET", "/api/events", "", "", "", token_cookie + "; " + page_cookie, 403},
      {"events with a wrong query", "GET", "/api/events", "", "", other, "", 403},
      {"image with the query", "GET", "/_doc-image", "", "", t, "", 200},
      {"image with the page's cookie", "GET", "/_doc-image", "", "", "", page_cookie, 403},
      {"image by POST", "POST", "/_doc-image", json, t, "", "", 405},
      // the page and its files: the token, or the asset cookie of this launch
      {"page with the token", "GET", "/a1b2c3d4e5f60718/", "", "", t, "", 200},
      {"asset with the page's cookie", "GET", "/a1b2c3d4e5f60718/assets/x.js", "", "", "", page_cookie, 200},
      {"asset with the old token cookie", "GET", "/a1b2c3d4e5f60718/assets/x.js", "", "", "", token_cookie, 403},
      {"asset with another launch's cookie", "GET", "/a1b2c3d4e5f60718/assets/x.js", "", "", "",
       "quiren_page_0000000000000000=" + asset, 403},
      {"asset with a wrong key", "GET", "/a1b2c3d4e5f60718/assets/x.js", "", "", "",
       web_asset_cookie_name(k) + "=" + other, 403},
      {"asset without anything", "GET", "/a1b2c3d4e5f60718/assets/x.js", "", "", "", "", 403},
      // the page itself needs the token: the cookie (sent along when another page frames ours)
      // does not open it
      {"page with only the cookie", "GET", "/a1b2c3d4e5f60718/", "", "", "", page_cookie, 403},
      {"index with only the cookie", "GET", "/a1b2c3d4e5f60718/index.html", "", "", "", page_cookie, 403},
      {"index with the token", "GET", "/a1b2c3d4e5f60718/index.html", "", "", t, "", 200},
      {"another launch's page", "GET", "/0000000000000000/", "", "", "", page_cookie, 403},
      {"the root with the token", "GET", "/", "", "", t, "", 200},
      {"the root without", "GET", "/", "", "", "", page_cookie, 403},
      {"an unknown path with the token", "GET", "/index.html", "", "", t, "", 404},
      {"an unknown path without", "GET", "/assets/x.js", "", "", "", page_cookie, 403},
  };
  for (const auto& c : cases) {
    // The fields are filled by position, with the host and an empty origin after the path. Both
    // are acceptable here, which leaves the columns of the table to decide the outcome.
    WebRequest r{c.method, c.path, "127.0.0.1:8123", "", c.content_type, c.header, c.query, c.cookie};
    WebDecision d = decide_web_request(k, r);
    EXPECT_EQ(d.status, c.status) << c.what;
    // Status 200 means the request is let through: the root gets it as well, though its route is
    // Redirect. Any other status must come with a message.
    if (d.status != 200) {
      EXPECT_FALSE(d.message.empty()) << c.what;
    }
  }
}

TEST(RequestGate, RoutesAndTheAssetCookie) {
  const WebKeys k = keys();
  // The content type is JSON for GET requests too, which does not disturb their routes; the
  // method, path and proofs are what vary.
  auto decide = [&](std::string method, std::string path, std::string header, std::string query,
                    std::string cookie = "") {
    WebRequest r{method, path, "127.0.0.1:8123", "", "application/json", header, query, cookie};
    return decide_web_request(k, r);
  };
  EXPECT_EQ(decide("POST", "/api/invoke/x", k.token, "").route, WebRoute::Invoke);
  EXPECT_EQ(decide("GET", "/api/events", "", k.token).route, WebRoute::Events);
  EXPECT_EQ(decide("GET", "/_doc-image", "", k.token).route, WebRoute::DocImage);
  EXPECT_EQ(decide("GET", "/", "", k.token).route, WebRoute::Redirect);
  // Loading the page with the token hands out the cookie; a file fetched with it does not renew it.
  WebDecision page = decide("GET", "/a1b2c3d4e5f60718/", "", k.token);
  EXPECT_EQ(page.route, WebRoute::Page);
  EXPECT_TRUE(page.set_asset_cookie);
  WebDecision asset = decide("GET", "/a1b2c3d4e5f60718/a.css", "", "", web_asset_cookie_name(k) + "=" + k.asset_key);
  EXPECT_EQ(asset.route, WebRoute::Asset);
  EXPECT_FALSE(asset.set_asset_cookie);

  // The cookie carries the asset key (never the token), no Domain (host-only), and this launch's path.
  const std::string cookie = web_asset_cookie(k);
  EXPECT_EQ(cookie,
            "quiren_page_a1b2c3d4e5f60718=" + k.asset_key + "; Path=/a1b2c3d4e5f60718/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(cookie.find(k.token), std::string::npos);
}

TEST(RequestGate, ForeignHostOrOriginIsRefusedWhateverTheToken) {
  const WebKeys k = keys();
  for (const char* origin : {"http://127.0.0.1:8000", "null", "http://localhost:8123"}) {
    WebRequest r{"POST", "/api/invoke/x", "127.0.0.1:8123", origin, "application/json", k.token, "", ""};
    EXPECT_EQ(decide_web_request(k, r).status, 403) << origin;
  }
  // A foreign name can be made to resolve to this machine, and a GET may come without an origin,
  // so the host is what gives this request away.
  WebRequest rebound{"GET", "/api/events", "rebound.example:8123", "", "", "", k.token, ""};
  EXPECT_EQ(decide_web_request(k, rebound).status, 403);
  // The same request as in the loop but with the server's own origin, which shows that the origin
  // caused the refusals there.
  WebRequest own{"POST", "/api/invoke/x", "127.0.0.1:8123", "http://127.0.0.1:8123", "application/json", k.token, "",
                 ""};
  EXPECT_EQ(decide_web_request(k, own).status, 200);
}

TEST(RequestGate, KeysAreFreshAndDistinctEachLaunch) {
  WebKeys a = generate_web_keys(), b = generate_web_keys();
  EXPECT_EQ(a.token.size(), 64u);
  EXPECT_EQ(a.launch.size(), 16u);
  // The launch value goes into paths and a cookie name, where lower-case hex digits need no
  // escaping.
  EXPECT_EQ(a.launch.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.token, a.asset_key);
  // The launch value is visible in the page's address, so it must not be the start of the token:
  // 16 shared digits would give away a quarter of its 64.
  EXPECT_NE(a.token.substr(0, 16), a.launch);
  EXPECT_NE(a.token, b.token);
  EXPECT_NE(a.launch, b.launch);
}

}  // namespace
