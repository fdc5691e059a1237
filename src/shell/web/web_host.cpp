#include "shell/web/web_host.h"

#include <httplib.h>

#include <future>

#include "shell/common/access_token.h"
#include "shell/common/answer.h"
#include "shell/common/assets.h"
#include "shell/common/bridge_message.h"
#include "shell/common/embedded_assets.h"
#include "shell/common/local_files.h"
#include "shell/common/page_policy.h"

namespace quiren::web {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

void security_headers(httplib::Response& res) {
  res.set_header("Content-Security-Policy", std::string(content_security_policy()));
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
  // No other page may show ours inside a frame (and trick clicks into it).
  res.set_header("X-Frame-Options", "DENY");
}

}  // namespace

WebHost::WebHost(Core& core, EventStream& events, std::string token)
    : core_(core), events_(events), token_(std::move(token)), server_(std::make_unique<httplib::Server>()) {
  routes();
}

WebHost::~WebHost() = default;

int WebHost::bind(int port) {
  if (port == 0)
    port_ = server_->bind_to_any_port(kLoopback);
  else
    port_ = server_->bind_to_port(kLoopback, port) ? port : -1;
  return port_;
}

void WebHost::serve() {
  server_->listen_after_bind();
}

void WebHost::stop() {
  events_.shut_down();
  server_->stop();
}

std::string WebHost::page_url() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/?token=" + token_;
}

void WebHost::routes() {
  httplib::Server& svr = *server_;
  svr.set_payload_max_length(kMaxBridgeMessage);
  svr.set_keep_alive_max_count(1000);

  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!request_from_own_page(req.get_header_value("Host"), req.get_header_value("Origin"), port_)) {
      res.status = 403;
      security_headers(res);
      res.set_content("This address answers only its own page.\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    PresentedToken presented{req.get_header_value("X-Quiren-Token"), req.get_param_value("token"),
                             req.get_header_value("Cookie")};
    if (!request_authorised(token_, presented, port_)) {
      res.status = 403;
      security_headers(res);
      res.set_content("This address needs the token printed by quiren-web.\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  svr.Post(R"(/api/invoke/([A-Za-z0-9_]{1,64}))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    // Same wire form as the desktop bridge: error replies are values, not HTTP failures.
    auto reply = std::make_shared<std::promise<std::string>>();
    auto envelope = reply->get_future();
    answer_later(core_, std::move(name), CommandTable::parse_args(req.body),
                 [reply](std::string e) { reply->set_value(std::move(e)); });
    security_headers(res);
    res.set_content(envelope.get(), "application/json; charset=utf-8");
  });

  svr.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    security_headers(res);
    auto subscriber = events_.subscribe();
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, subscriber](size_t, httplib::DataSink& sink) {
          if (events_.shutting_down()) return false;
          std::string frames = events_.wait(subscriber, 15000);
          if (frames.empty()) frames = ": keep-alive\n\n";  // also notices a page that went away
          return sink.write(frames.data(), frames.size());
        },
        [this, subscriber](bool) { events_.unsubscribe(subscriber); });
  });

  // An image inside a rendered document, by absolute path; anything else there is "not found",
  // whatever the reason, so the page learns nothing else about the disk.
  svr.Get(std::string(kDocImageRoute), [](const httplib::Request& req, httplib::Response& res) {
    security_headers(res);
    auto image = req.has_param("path") ? read_doc_image(req.get_param_value("path")) : std::nullopt;
    if (!image) {
      res.status = 404;
      res.set_content("no such image\n", "text/plain; charset=utf-8");
      return;
    }
    // Opened on its own (not in an <img>), an SVG still runs nothing.
    res.headers.erase("Content-Security-Policy");
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(std::move(image->bytes), image->mime);
  });

  svr.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = find_asset(embedded_assets(), req.path);
    security_headers(res);
    if (!asset) {
      res.status = 500;
      res.set_content("the page is missing from this build\n", "text/plain; charset=utf-8");
      return;
    }
    // The page's own scripts, styles and fonts cannot carry the token in a header; a cookie
    // for this port, set when the page itself is fetched with the token, lets them through.
    if (token_equals(token_, req.get_param_value("token")))
      res.set_header("Set-Cookie", token_cookie_name(port_) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
    std::string mime(asset->mime);
    try {
      res.set_content(decompress_asset(*asset), mime + (is_text_mime(mime) ? "; charset=utf-8" : ""));
    } catch (const std::exception& e) {
      res.status = 500;
      res.set_content(std::string(e.what()) + "\n", "text/plain; charset=utf-8");
    }
  });
}

}  // namespace quiren::web
