#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace quiren {

// The web host's most recent pushed events, numbered, for a page that has no event stream of its
// own (the server refused it one: too many pages open) and asks for news every few seconds.
// Not thread-safe: the event stream that owns it holds its lock.
class EventLog {
 public:
  explicit EventLog(std::size_t keep = 1000);

  // `json` is the payload as compact JSON text. Returns the event's number: one more than the
  // last one's, so a page can tell where it is (the stream sends it as the event's id).
  std::uint64_t append(const std::string& name, const std::string& json);

  // The answer to "what happened after event `after`", as JSON:
  //   {"next": N, "missed": false, "events": [{"event": "file_event", "data": {…}}, …]}
  // where N is the number to ask with next time, and "missed" says that events after `after`
  // were forgotten already (or `after` was never handed out), so the page is not up to date.
  // Without `after`, only the number to start from: a page starting to poll wants what happens
  // from now on.
  std::string since(std::optional<std::uint64_t> after) const;

 private:
  struct Entry {
    std::uint64_t number;
    std::string name, json;
  };
  std::size_t keep_;
  std::deque<Entry> entries_;
  std::uint64_t last_ = 0;  // the number of the latest event (0: none yet)
};

}  // namespace quiren
