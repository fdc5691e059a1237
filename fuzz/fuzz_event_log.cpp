// The web host's log of recent events, driven by any sequence of appends and polls at any
// `after`: every answer is JSON, numbers only ever grow, and a poll from inside the kept window
// gets exactly the events after its number, in order, none lost and none twice; a poll from
// outside it is told it missed some.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/common/event_log.h"

namespace {

void require(bool rule) {
  if (!rule) std::abort();
}

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::uint64_t next64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | next();
    return v;
  }
};

struct Kept {
  std::uint64_t number;
  std::string name, json;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const std::size_t keep = in.next() % 64;  // 0 is taken as 1
  quiren::EventLog log(keep);
  const std::size_t window = keep == 0 ? 1 : keep;

  std::deque<Kept> model;  // what the log should still hold
  std::uint64_t last = 0, last_next = 0;
  while (in.size > 0) {
    const std::uint8_t op = in.next();
    if (op < 128) {
      // An append: the names the host uses and a payload that names its own number.
      const std::string name = op % 3 == 0 ? "file_event" : op % 3 == 1 ? "search_matches" : "menu \"x\"";
      const std::string json = "[" + std::to_string(last + 1) + "]";
      require(log.append(name, json) == last + 1);
      ++last;
      model.push_back({last, name, json});
      if (model.size() > window) model.pop_front();
      continue;
    }
    // A poll: without a number, just behind or ahead of the latest, or any number at all.
    std::optional<std::uint64_t> after;
    switch (op % 4) {
      case 0:
        break;
      case 1:
        after = last - std::min<std::uint64_t>(last, in.next());
        break;
      case 2:
        after = last + in.next() % 4;
        break;
      default:
        after = in.next64();
        break;
    }
    const nlohmann::json got = nlohmann::json::parse(log.since(after));  // throws (and stops) if not JSON
    const std::uint64_t next = got.at("next").get<std::uint64_t>();
    require(next == last && next >= last_next);
    last_next = next;
    const auto& events = got.at("events");
    if (!after) {
      require(events.empty() && !got.at("missed").get<bool>());
      continue;
    }
    const std::uint64_t oldest = model.empty() ? last + 1 : model.front().number;
    const bool missed = *after > last || *after + 1 < oldest;
    require(got.at("missed").get<bool>() == missed);
    // Exactly the kept events after the number, oldest first.
    std::size_t i = 0;
    for (const Kept& k : model) {
      if (k.number <= *after) continue;
      require(i < events.size());
      require(events[i].at("event") == k.name);
      require(events[i].at("data") == nlohmann::json::parse(k.json));
      ++i;
    }
    require(i == events.size());
  }
  return 0;
}
