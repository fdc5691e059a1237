#include <gtest/gtest.h>

#include <set>

#include "shell/common/access_token.h"
#include "shell/common/page_policy.h"
#include "shell/common/write_grant.h"

using namespace quiren;

namespace {

TEST(AccessToken, IsLongRandomHexDifferentEachLaunch) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string t = generate_access_token();
    ASSERT_EQ(t.size(), 64u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(AccessToken, OnlyTheOwnPagesHostAndOriginAreAnswered) {
  struct Case {
    const char* host;
    const char* origin;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1:8123", "", true},  // navigation, EventSource, non-browser clients
      {"127.0.0.1:8123", "http://127.0.0.1:8123", true},
      {"127.0.0.1:8123", "http://127.0.0.1:8000", false},  // another local page
      {"127.0.0.1:8123", "http://localhost:8123", false},
      {"127.0.0.1:8123", "https://127.0.0.1:8123", false},
      {"127.0.0.1:8123", "null", false},  // sandboxed frames, file: pages
      {"127.0.0.1:8123", "http://127.0.0.1:8123/", false},
      {"rebound.example:8123", "", false},  // DNS rebinding keeps the port, not the name
      {"rebound.example:8123", "http://rebound.example:8123", false},
      {"localhost:8123", "", false},
      {"127.0.0.1:9000", "", false},
      {"127.0.0.1", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request_from_own_page(c.host, c.origin, 8123), c.allowed) << c.host << " | " << c.origin;
  }
}

TEST(WriteGrant, AllowsOnlyTheChosenPathAndOnlyOnce) {
  WriteGrant grant;
  EXPECT_FALSE(grant.consume("/home/u/a.html"));  // nothing chosen yet

  grant.grant("/home/u/a.html");
  EXPECT_TRUE(grant.consume("/home/u/a.html"));
  EXPECT_FALSE(grant.consume("/home/u/a.html"));  // once

  grant.grant("/home/u/a.html");
  EXPECT_FALSE(grant.consume("/home/u/.bashrc"));
  EXPECT_FALSE(grant.consume("/home/u/a.html"));  // a wrong attempt used the grant up

  grant.grant("/home/u/a.html");
  grant.grant("/home/u/b.html");  // the last answer of the dialog counts
  EXPECT_FALSE(grant.consume("/home/u/a.html"));
  grant.grant("/home/u/b.html");
  grant.revoke();  // the dialog was cancelled
  EXPECT_FALSE(grant.consume("/home/u/b.html"));

  grant.grant("/home/u/c.html");
  EXPECT_FALSE(grant.consume("/home/u/./c.html"));  // exact path, never normalised
}

TEST(PagePolicy, OnlyTheAppOriginIsThePage) {
  EXPECT_TRUE(is_app_uri("quiren://app/index.html"));
  EXPECT_TRUE(is_app_uri("quiren://app"));
  EXPECT_TRUE(is_app_uri("quiren://app/#settings"));
  EXPECT_FALSE(is_app_uri("quiren://app.example.com/index.html"));
  EXPECT_FALSE(is_app_uri("quiren://app@evil/"));
  EXPECT_FALSE(is_app_uri("quiren://other/index.html"));
  EXPECT_FALSE(is_app_uri("https://app/index.html"));
  EXPECT_FALSE(is_app_uri("file:///home/u/doc.html"));
}

TEST(PagePolicy, OnlyWebAndMailLinksGoToTheSystemBrowser) {
  for (const char* ok : {"https://example.com/a?b", "http://example.com", "HTTPS://EXAMPLE.COM", "mailto:a@b.c"})
    EXPECT_TRUE(is_external_uri(ok)) << ok;
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "quiren://app/", "smb://host/share", "https:", "https:/x",
        "mailto:", "", "data:text/html,x", "/home/u/x.html", "ht tp://x", "vbscript:x"})
    EXPECT_FALSE(is_external_uri(refused)) << refused;
}

TEST(PagePolicy, ContentSecurityPolicyAllowsNoRemoteScriptOrFrame) {
  std::string csp(content_security_policy());
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos);
  EXPECT_NE(csp.find("frame-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
  auto script = csp.substr(csp.find("script-src"));
  script = script.substr(0, script.find(';'));
  EXPECT_EQ(script.find("http"), std::string::npos);
  EXPECT_EQ(script.find("unsafe"), std::string::npos);
}

TEST(PrintView, AllowsOnlyItsOwnFirstLoad) {
  EXPECT_TRUE(print_view_allows_navigation(false, "about:blank"));
  // After the page's own load, nothing: not even another blank page, nor anything the document
  // points at (a <meta refresh>, a frame, a link), before or after printing starts.
  for (const char* uri : {"about:blank", "https://example.com/", "http://127.0.0.1:8000/x", "file:///etc/passwd",
                          "quiren://app/index.html", "data:text/html,<p>x</p>", ""})
    EXPECT_FALSE(print_view_allows_navigation(true, uri)) << uri;
  // The first navigation must be the page's own load; anything else first is refused too.
  for (const char* uri : {"https://example.com/", "file:///etc/passwd", "quiren://app/index.html", ""})
    EXPECT_FALSE(print_view_allows_navigation(false, uri)) << uri;
}

}  // namespace
