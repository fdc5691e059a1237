#include "shell/web/reception.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "shell/common/waiting_room.h"

namespace quiren::web {

namespace {

using Clock = std::chrono::steady_clock;

// Longer heads than this are no browser's: the connection is answered 431 and closed.
constexpr std::size_t kMaxHead = 32 * 1024;
// A connection closed with input still unread keeps reading (and dropping) it this long, so the
// answer already sent is not lost to a reset.
constexpr int kDrainSeconds = 2;
constexpr const char* kHeadTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

thread_local bool t_close_after_reply = false;

// Waits up to `timeout_ms` for `events` on `fd`: 1 ready (or hung up: the read or write then
// says so), 0 not in time, -1 error.
int wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? -1 : r;
  }
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof(addr);
  int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
               : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (r != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
    port = ntohs(a->sin6_port);
  }
  ip = text;
}

}  // namespace

struct ReceptionServer::Connection {
  int fd = -1;
  std::string buffer;  // received and not yet read by a request: the next head, perhaps more
  std::size_t answered = 0;
  bool draining = false;  // being closed: whatever comes is dropped
};

namespace {

// The request's bytes as cpp-httplib reads them: first what the reception already buffered,
// then the socket, each wait bounded by the read timeout.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(std::string& buffer, int fd, int read_ms, int write_ms)
      : buffer_(buffer), fd_(fd), read_ms_(read_ms), write_ms_(write_ms) {}

  bool is_readable() const override { return offset_ < buffer_.size() || wait_for(fd_, POLLIN, read_ms_) > 0; }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, write_ms_) > 0; }

  ssize_t read(char* ptr, size_t size) override {
    if (offset_ < buffer_.size()) {
      std::size_t n = std::min(size, buffer_.size() - offset_);
      std::memcpy(ptr, buffer_.data() + offset_, n);
      offset_ += n;
      consumed_ += n;
      return static_cast<ssize_t>(n);
    }
    if (wait_for(fd_, POLLIN, read_ms_) <= 0) return -1;
    ssize_t n;
    do n = ::recv(fd_, ptr, size, 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) consumed_ += static_cast<std::size_t>(n);
    return n;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (wait_for(fd_, POLLOUT, write_ms_) <= 0) return -1;
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

  // Bytes of this request read so far, head included.
  std::size_t consumed() const { return consumed_; }
  // Drops what this request read from the buffer; the rest is the next request's.
  void finish() { buffer_.erase(0, std::min(offset_, buffer_.size())); }

 private:
  std::string& buffer_;
  int fd_;
  int read_ms_, write_ms_;
  std::size_t offset_ = 0;
  std::size_t consumed_ = 0;
};

// Requests from memory, answers into memory: the end of the input is the client closing.
class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(const std::string& input) : input_(input) {}

  bool is_readable() const override { return offset_ < input_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    std::size_t n = std::min(size, input_.size() - offset_);
    std::memcpy(ptr, input_.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    output_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

  bool exhausted() const { return offset_ >= input_.size(); }
  std::string take_output() { return std::move(output_); }

 private:
  const std::string& input_;
  std::size_t offset_ = 0;
  std::string output_;
};

}  // namespace

// The reception: cpp-httplib's task queue (its accept loop hands each socket to enqueue(), which
// gives it straight to us) plus the thread that watches waiting connections and the workers.
class ReceptionServer::Desk final : public httplib::TaskQueue {
 public:
  explicit Desk(ReceptionServer& server)
      : server_(server), room_(server.limits_.max_waiting), workers_(static_cast<size_t>(server.limits_.workers)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    thread_ = std::thread([this] { run(); });
  }

  ~Desk() override {
    shutdown();
    ::close(epoll_);
    ::close(wake_);
    server_.desk_ = nullptr;
  }

  // The accept loop's task is process_and_close_socket(), which only hands the socket in.
  void enqueue(std::function<void()> fn) override { fn(); }

  void shutdown() override {
    if (shut_) return;
    shut_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake();
    thread_.join();
    workers_.shutdown();
    // Connections the workers gave back after the reception stopped.
    for (auto& [c, kind] : inbox_) ::close(c->fd);
    inbox_.clear();
  }

  enum class Kind { Fresh, KeptAlive, Draining };
  // Requests on one connection before it is closed.
  static constexpr std::size_t kKeepAliveMax = 1000;

  // A connection for the reception: new, back from a worker, or to be closed after draining.
  void hand_in(std::unique_ptr<Connection> c, Kind kind) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stopping_) {
        inbox_.emplace_back(std::move(c), kind);
        c = nullptr;
      }
    }
    if (c) {
      ::close(c->fd);
      return;
    }
    wake();
  }

  bool stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

 private:
  void wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof(one));
  }

  void run() {
    std::vector<epoll_event> events(64);
    for (;;) {
      std::vector<std::pair<std::unique_ptr<Connection>, Kind>> arrived;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) break;
        arrived.swap(inbox_);
      }
      for (auto& [c, kind] : arrived) place(std::move(c), kind);

      int timeout = -1;
      if (auto next = room_.next_deadline()) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count() + 1;
        timeout = static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
      }
      int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
      for (int i = 0; i < n; i++) {
        int fd = events[static_cast<std::size_t>(i)].data.fd;
        if (fd == wake_) {
          std::uint64_t count;
          [[maybe_unused]] auto r = ::read(wake_, &count, sizeof(count));
        } else {
          readable(fd);
        }
      }
      for (int fd : room_.overdue(Clock::now())) drop(fd);
    }
    for (auto& [fd, c] : waiting_) ::close(fd);
    waiting_.clear();
  }

  void place(std::unique_ptr<Connection> c, Kind kind) {
    if (kind == Kind::Draining) {
      c->draining = true;
      c->buffer.clear();
      ::shutdown(c->fd, SHUT_WR);
    } else if (request_head_end(c->buffer) != std::string::npos) {
      // A request already buffered behind the last one (sent without waiting for its answer).
      dispatch(std::move(c));
      return;
    }
    const auto& limits = server_.limits_;
    int seconds = kind == Kind::Fresh       ? limits.first_head_seconds
                  : kind == Kind::KeptAlive ? limits.keep_alive_seconds
                                            : kDrainSeconds;
    int fd = c->fd;
    if (auto out = room_.admit(fd, Clock::now() + std::chrono::seconds(seconds))) drop(*out);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    waiting_.emplace(fd, std::move(c));
  }

  // Reads what has arrived; passes the connection on when its head is complete.
  void readable(int fd) {
    auto it = waiting_.find(fd);
    if (it == waiting_.end()) return;
    Connection& c = *it->second;
    char chunk[16 * 1024];
    for (;;) {
      ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        drop(fd);  // gone, or failed
        return;
      }
      if (c.draining) continue;
      c.buffer.append(chunk, static_cast<std::size_t>(n));
      if (request_head_end(c.buffer) != std::string::npos) {
        auto conn = take(fd);
        dispatch(std::move(conn));
        return;
      }
      if (c.buffer.size() > kMaxHead) {
        [[maybe_unused]] auto w = ::send(fd, kHeadTooLarge, std::strlen(kHeadTooLarge), MSG_DONTWAIT | MSG_NOSIGNAL);
        auto conn = take(fd);
        place(std::move(conn), Kind::Draining);
        return;
      }
    }
  }

  std::unique_ptr<Connection> take(int fd) {
    auto it = waiting_.find(fd);
    auto c = std::move(it->second);
    waiting_.erase(it);
    room_.leave(fd);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    return c;
  }

  void drop(int fd) {
    if (waiting_.find(fd) == waiting_.end()) return;
    take(fd);
    ::close(fd);
  }

  void dispatch(std::unique_ptr<Connection> c) {
    // The pool's tasks must be copyable; the connection is owned by the task until it runs.
    std::shared_ptr<Connection> held(std::move(c));
    workers_.enqueue([this, held] {
      auto c = std::make_unique<Connection>(std::move(*held));
      const bool last = ++c->answered >= kKeepAliveMax || stopping();
      switch (server_.answer(*c, last)) {
        case After::KeepOpen:
          hand_in(std::move(c), Kind::KeptAlive);
          break;
        case After::CloseAfterDraining:
          hand_in(std::move(c), Kind::Draining);
          break;
        case After::Close:
          ::close(c->fd);
          break;
      }
    });
  }

  ReceptionServer& server_;
  int epoll_ = -1, wake_ = -1;
  // Only the reception thread touches these two.
  WaitingRoom room_;
  std::unordered_map<int, std::unique_ptr<Connection>> waiting_;

  std::mutex mutex_;
  std::vector<std::pair<std::unique_ptr<Connection>, Kind>> inbox_;
  bool stopping_ = false;
  bool shut_ = false;

  httplib::ThreadPool workers_;
  std::thread thread_;
};

ReceptionServer::ReceptionServer(ReceptionLimits limits) : limits_(limits) {
  // What the answers' Keep-Alive header promises.
  set_keep_alive_timeout(limits_.keep_alive_seconds);
  set_keep_alive_max_count(Desk::kKeepAliveMax);
  new_task_queue = [this] {
    auto* desk = new Desk(*this);
    desk_ = desk;
    return desk;
  };
}

ReceptionServer::~ReceptionServer() = default;

void ReceptionServer::close_after_reply(httplib::Response& res) {
  res.set_header("Connection", "close");
  t_close_after_reply = true;
}

bool ReceptionServer::process_and_close_socket(socket_t sock) {
  Desk* desk = desk_.load();
  if (!desk) {
    ::close(sock);
    return false;
  }
  auto c = std::make_unique<Connection>();
  c->fd = sock;
  desk->hand_in(std::move(c), Desk::Kind::Fresh);
  return true;
}

ReceptionServer::After ReceptionServer::answer(Connection& c, bool last) {
  const int read_ms = static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
  const int write_ms = static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
  const std::size_t head = request_head_end(c.buffer);
  ConnectionStream stream(c.buffer, c.fd, read_ms, write_ms);

  // What the request said about its body, once cpp-httplib has parsed its head (it does not
  // call back for a head it could not parse).
  bool parsed = false, chunked = false;
  std::size_t body = 0;
  t_close_after_reply = false;
  bool client_closes = false;
  bool ok = process_request(stream, last, client_closes, [&](httplib::Request& req) {
    parsed = true;
    chunked = req.has_header("Transfer-Encoding");
    if (req.has_header("Content-Length")) {
      try {
        body = std::stoull(req.get_header_value("Content-Length"));
      } catch (const std::exception&) {
        chunked = true;  // unknowable: treat as unread
      }
    }
  });
  const bool unread = !parsed || chunked || stream.consumed() < head + body;
  stream.finish();
  if (!ok) return After::Close;
  if (unread) return After::CloseAfterDraining;
  if (last || client_closes || t_close_after_reply) return c.buffer.empty() ? After::Close : After::CloseAfterDraining;
  return After::KeepOpen;
}

std::string ReceptionServer::answer_in_memory(std::string bytes) {
  MemoryStream stream(bytes);
  for (std::size_t n = 0; n < Desk::kKeepAliveMax && !stream.exhausted(); ++n) {
    t_close_after_reply = false;
    bool client_closes = false;
    bool ok = process_request(stream, false, client_closes, [](httplib::Request&) {});
    if (!ok || client_closes || t_close_after_reply) break;
  }
  return stream.take_output();
}

}  // namespace quiren::web
