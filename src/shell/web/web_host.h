#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "commands/core.h"
#include "shell/common/request_gate.h"
#include "shell/web/event_stream.h"

namespace quiren::web {

class ReceptionServer;

// The page and the command table over HTTP, on the loopback interface only. What a request may
// reach is decided by shell/common/request_gate.h.
class WebHost {
 public:
  WebHost(Core& core, EventStream& events, WebKeys keys);
  ~WebHost();

  // Binds 127.0.0.1 on `port` (0: any free port). Returns the port, or -1.
  int bind(int port);
  // Serves until stop().
  void serve();
  void stop();
  std::string page_url() const;
  // Answers requests given as bytes, without a socket (see ReceptionServer::answer_in_memory).
  std::string answer_in_memory(std::string bytes);

 private:
  void routes();

  // Event streams open at once (one per open page), and the threads kept for everything else.
  static constexpr int kMaxEventStreams = 6;
  static constexpr int kRequestThreads = 8;
  // How often a quiet stream sends a comment: a page that went away is noticed (and its slot
  // freed) within this time.
  static constexpr int kKeepAliveMs = 5000;

  Core& core_;
  EventStream& events_;
  WebKeys keys_;
  int port_ = -1;
  std::atomic<int> open_streams_{0};
  std::unique_ptr<ReceptionServer> server_;
};

}  // namespace quiren::web
