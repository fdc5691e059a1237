/*
 * Gives each event a number in the log and copies the same framed text into every subscriber's
 * queue. wait() empties one such queue, while poll() answers from the log and needs no subscriber.
 * One mutex guards the log, the queues and the stop flag.
 */
#include "shell/web/event_stream.h"

#include <chrono>

namespace quiren::web {

std::string EventStream::frame(const std::string& event_name, const std::string& json, std::uint64_t id) {
  return "id: " + std::to_string(id) + "\nevent: " + event_name + "\ndata: " + json + "\n\n";
}

void EventStream::emit(const std::string& event_name, const Json& payload) {
  // Invalid UTF-8 in a payload is replaced, where the default handler would throw.
  std::string json = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbered under the lock, so every stream sends the events in the log's order.
    const std::string f = frame(event_name, json, log_.append(event_name, json));
    for (auto& s : subscribers_) {
      // At 10000 waiting frames the oldest goes first, so the queue stays at 10000.
      if (s->frames.size() >= kMaxQueued) s->frames.pop_front();
      s->frames.push_back(f);
    }
  }
  wake_.notify_all();
}

std::shared_ptr<EventStream::Subscriber> EventStream::subscribe() {
  auto s = std::make_shared<Subscriber>();
  std::lock_guard<std::mutex> lock(mutex_);
  subscribers_.push_back(s);
  return s;
}

void EventStream::unsubscribe(const std::shared_ptr<Subscriber>& s) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribers_.remove(s);
}

std::string EventStream::wait(const std::shared_ptr<Subscriber>& s, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // All waiters share one condition variable, so each wakes for any event and checks its own
  // queue.
  wake_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return stopping_ || !s->frames.empty(); });
  std::string out;
  for (auto& f : s->frames) out += f;
  s->frames.clear();
  return out;
}

std::string EventStream::poll(std::optional<std::uint64_t> after) {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.since(after);
}

void EventStream::shut_down() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

bool EventStream::shutting_down() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

}  // namespace quiren::web
