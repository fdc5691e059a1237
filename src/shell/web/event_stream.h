#pragma once
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/event_sink.h"
#include "shell/common/event_log.h"

namespace quiren::web {

// Pushed events for every open page, as Server-Sent Events. Each connected page has its own
// queue; a page that stops reading loses its oldest events rather than growing without end.
class EventStream : public EventSink {
 public:
  struct Subscriber {
    std::deque<std::string> frames;
    bool closed = false;
  };

  void emit(const std::string& event_name, const Json& payload) override;

  std::shared_ptr<Subscriber> subscribe();
  void unsubscribe(const std::shared_ptr<Subscriber>& s);
  // Waits up to `timeout_ms` for frames; returns them (empty on timeout or shutdown).
  std::string wait(const std::shared_ptr<Subscriber>& s, int timeout_ms);
  // For a page without a stream: the events after number `after`, as EventLog::since answers.
  std::string poll(std::optional<std::uint64_t> after);
  void shut_down();
  bool shutting_down();

  // "id: N\nevent: NAME\ndata: JSON\n\n" (the payload is one line: compact JSON never holds a
  // newline). N is the event's number in the log, the one "?poll&after=N" continues from, so a
  // page that takes over the stream from another can ask for what came in between.
  static std::string frame(const std::string& event_name, const std::string& json, std::uint64_t id);

 private:
  static constexpr std::size_t kMaxQueued = 10000;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<std::shared_ptr<Subscriber>> subscribers_;
  EventLog log_;
  bool stopping_ = false;
};

}  // namespace quiren::web
