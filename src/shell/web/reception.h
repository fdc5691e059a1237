#pragma once
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace quiren::web {

// How the host treats connections before and between requests.
struct ReceptionLimits {
  int workers = 8;                // threads that answer requests (event streams hold one each)
  std::size_t max_waiting = 128;  // connections waiting for a whole request head, at most
  int first_head_seconds = 10;    // a new connection must have sent its first head by then
  int keep_alive_seconds = 5;     // a kept-alive connection waits this long for its next request
};

// A cpp-httplib server that gives a connection a worker thread only once a whole request head
// has arrived on it.
//
// cpp-httplib on its own hands every accepted socket to a worker, which then sits on it until
// the request line and headers come in (each read may take the read timeout, with no limit on
// the whole) and again between kept-alive requests. So a dozen connections that say nothing, or
// that drip a header byte a second, held every worker, and no real request was answered. Here
// one reception thread watches all connections that are waiting for a request head (epoll), reads
// what they send, and passes a connection on to the workers when its head is complete. Waiting
// costs no thread; the waiting room has a size limit (the longest waiter goes when it is full)
// and each connection a deadline (see WaitingRoom), so none of them can keep a fresh request out.
//
// A connection whose request was refused or not fully read is closed after its answer, so the
// unread rest of a refused request is never taken for the next one.
class ReceptionServer : public httplib::Server {
 public:
  explicit ReceptionServer(ReceptionLimits limits);
  ~ReceptionServer() override;

  // From a handler: close this connection once `res` is sent (and tell the client so, or it
  // would send its next request on a connection about to close).
  static void close_after_reply(httplib::Response& res);

  // Answers the requests held whole in `bytes`, as one connection would bring them, and returns
  // every byte that would have been sent back: the same parsing, pre-routing and routes, with no
  // socket (the end of `bytes` is the client closing). Request handling is fuzzed through this.
  std::string answer_in_memory(std::string bytes);

 private:
  class Desk;
  struct Connection;

  // Called by cpp-httplib's accept loop for each new socket: straight to the reception.
  bool process_and_close_socket(socket_t sock) override;
  // On a worker: answers the request whose head is in `c`'s buffer; says whether the
  // connection may take another request.
  enum class After { KeepOpen, Close, CloseAfterDraining };
  After answer(Connection& c, bool last);

  ReceptionLimits limits_;
  std::atomic<Desk*> desk_{nullptr};
};

}  // namespace quiren::web
