#include "shell/web/web_host.h"

#include <httplib.h>

#include <charconv>
#include <future>

#include "shell/common/answer.h"
#include "shell/common/assets.h"
#include "shell/common/bridge_message.h"
#include "shell/common/embedded_assets.h"
#include "shell/common/local_files.h"
#include "shell/common/package_exports.h"
#include "shell/common/page_policy.h"
#include "shell/common/request_gate.h"
#include "shell/web/reception.h"

namespace quiren::web {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

void security_headers(httplib::Response& res) {
  // frame-ancestors only works as a header, so it is added here rather than in the page's policy.
  res.set_header("Content-Security-Policy", std::string(content_security_policy()) + "; frame-ancestors 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
  // No other page may show ours inside a frame (and trick clicks into it).
  res.set_header("X-Frame-Options", "DENY");
}

// A header's whole value ("" when absent). cpp-httplib's get_header_value goes through a C
// string, so a value with a NUL byte inside ("127.0.0.1:8123\0…") would reach the gate cut
// short at it, and the gate would judge a different value from the one that was sent.
std::string header_value(const httplib::Request& req, const char* name) {
  auto it = req.headers.find(name);
  return it == req.headers.end() ? std::string() : it->second;
}

}  // namespace

WebHost::WebHost(Core& core, EventStream& events, WebKeys keys) : core_(core), events_(events), keys_(std::move(keys)) {
  // Threads for every event stream allowed plus those that answer commands and files, so open
  // pages never starve a command. Connections waiting for a request hold none (see reception.h).
  ReceptionLimits limits;
  limits.workers = kMaxEventStreams + kRequestThreads;
  server_ = std::make_unique<ReceptionServer>(limits);
  routes();
}

WebHost::~WebHost() = default;

int WebHost::bind(int port) {
  if (port == 0)
    port_ = server_->bind_to_any_port(kLoopback);
  else
    port_ = server_->bind_to_port(kLoopback, port) ? port : -1;
  keys_.port = port_;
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
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + web_page_path(keys_) +
         "?token=" + keys_.token;
}

std::string WebHost::answer_in_memory(std::string bytes) {
  return server_->answer_in_memory(std::move(bytes));
}

void WebHost::routes() {
  httplib::Server& svr = *server_;
  svr.set_payload_max_length(kMaxBridgeMessage);

  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Every answer, refusals included, carries the page's headers; handlers add only their own.
    security_headers(res);
    const std::string host = header_value(req, "Host"), origin = header_value(req, "Origin"),
                      type = header_value(req, "Content-Type"), header = header_value(req, "X-Quiren-Token"),
                      query = req.get_param_value("token"), cookie = header_value(req, "Cookie");
    WebDecision d = decide_web_request(keys_, {req.method, req.path, host, origin, type, header, query, cookie});
    if (d.status != 200) {
      // Its body, if any, is never read: the connection must not go on to read it as a request.
      ReceptionServer::close_after_reply(res);
      res.status = d.status;
      res.set_content(std::string(d.message), "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (d.route == WebRoute::Redirect) {
      res.set_redirect(page_url(), 303);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (d.set_asset_cookie) res.set_header("Set-Cookie", web_asset_cookie(keys_));
    return httplib::Server::HandlerResponse::Unhandled;
  });

  svr.Post(R"(/api/invoke/([A-Za-z0-9_]{1,64}))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    // The browser page names no file of ours: a package comes back to it as a download, and
    // nothing is unpacked into a folder the page would name.
    if (writes_chosen_file(name)) {
      res.set_content(answer_with_download(core_, name, CommandTable::parse_args(req.body)),
                      "application/json; charset=utf-8");
      return;
    }
    if (writes_chosen_folder(name)) {
      res.set_content(refusal_envelope("Opening a .quiren package needs the desktop app or quiren-cmd"),
                      "application/json; charset=utf-8");
      return;
    }
    // Same wire form as the desktop bridge: error replies are values, not HTTP failures.
    auto reply = std::make_shared<std::promise<std::string>>();
    auto envelope = reply->get_future();
    answer_later(core_, std::move(name), CommandTable::parse_args(req.body),
                 [reply](std::string e) { reply->set_value(std::move(e)); });
    // The envelope becomes the body as it is: set_content would copy it, and a large document's
    // reply is tens of megabytes. No earlier handler sets this response's content type.
    res.body = envelope.get();
    res.set_header("Content-Type", "application/json; charset=utf-8");
  });

  svr.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
    // A page the server has no stream for asks now and then instead ("?poll", then
    // "?poll&after=N" with the number the last answer gave); that holds no thread.
    if (req.has_param("poll")) {
      std::optional<std::uint64_t> after;
      if (req.has_param("after")) {
        const std::string text = req.get_param_value("after");
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
          res.status = 400;
          res.set_content("after= takes the number the last answer gave.\n", "text/plain; charset=utf-8");
          return;
        }
        after = n;
      }
      res.set_content(events_.poll(after), "application/json; charset=utf-8");
      return;
    }
    // Each stream holds a worker for as long as its page is open; past the cap a page is told
    // so instead of taking the threads that answer commands.
    if (open_streams_.fetch_add(1) >= kMaxEventStreams) {
      open_streams_.fetch_sub(1);
      res.status = 503;
      res.set_content("Too many Quiren pages are open on this server (at most " + std::to_string(kMaxEventStreams) +
                          " receive updates as they happen): this one asks for them every few seconds instead.\n",
                      "text/plain; charset=utf-8");
      return;
    }
    auto subscriber = events_.subscribe();
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, subscriber](size_t, httplib::DataSink& sink) {
          if (events_.shutting_down()) return false;
          std::string frames = events_.wait(subscriber, kKeepAliveMs);
          if (frames.empty()) frames = ": keep-alive\n\n";  // also notices a page that went away
          return sink.write(frames.data(), frames.size());
        },
        [this, subscriber](bool) {
          events_.unsubscribe(subscriber);
          open_streams_.fetch_sub(1);
        });
  });

  // An image inside a rendered document, by absolute path; anything else there is "not found",
  // whatever the reason, so the page learns nothing else about the disk.
  svr.Get(std::string(kDocImageRoute), [](const httplib::Request& req, httplib::Response& res) {
    auto image = req.has_param("path") ? read_doc_image_for_page(req.get_param_value("path")) : std::nullopt;
    if (!image) {
      res.status = 404;
      res.set_content("no such image\n", "text/plain; charset=utf-8");
      return;
    }
    // Opened on its own (not in an <img>), an SVG still runs nothing.
    res.headers.erase("Content-Security-Policy");
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    res.set_content(std::move(image->bytes), image->mime);
  });

  // The page and its own files, under this launch's path (the gate let only that path through).
  svr.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string prefix = web_page_path(keys_);
    std::string_view path = req.path;
    const Asset* asset = nullptr;
    if (path.starts_with(prefix)) {
      std::string_view file = path.substr(prefix.size() - 1);
      asset = find_asset(embedded_assets(), file);
      // A file opened by the asset cookie alone must be that very file, never the page standing
      // in for a missing one.
      if (asset && file != "/" && asset->path != file) asset = nullptr;
    }
    if (!asset) {
      res.status = 404;
      res.set_content("Nothing here.\n", "text/plain; charset=utf-8");
      return;
    }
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
