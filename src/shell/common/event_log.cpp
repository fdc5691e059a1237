/*
 * Keeps the latest events in a bounded queue under consecutive numbers and builds the JSON answer
 * for a polling page from them.
 */
#include "shell/common/event_log.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quiren {

// At least one slot, so pop_front in append never meets an empty queue.
EventLog::EventLog(std::size_t keep) : keep_(std::max<std::size_t>(keep, 1)) {}

std::uint64_t EventLog::append(const std::string& name, const std::string& json) {
  if (entries_.size() >= keep_) entries_.pop_front();
  entries_.push_back({++last_, name, json});
  return last_;
}

std::string EventLog::since(std::optional<std::uint64_t> after) const {
  std::string out = "{\"next\":" + std::to_string(last_) + ",\"missed\":";
  if (!after) return out + "false,\"events\":[]}";
  const std::uint64_t oldest = entries_.empty() ? last_ + 1 : entries_.front().number;
  // With events 5 to 9 kept, 4 misses nothing, 3 has lost event 4, and 10 was never issued.
  const bool missed = *after > last_ || *after + 1 < oldest;
  out += missed ? "true" : "false";
  out += ",\"events\":[";
  bool first = true;
  for (const auto& e : entries_) {
    if (e.number <= *after) continue;
    if (!first) out += ',';
    first = false;
    // The payload is inserted unescaped, so it must already be valid JSON.
    out += "{\"event\":" + nlohmann::json(e.name).dump() + ",\"data\":" + e.json + "}";
  }
  return out + "]}";
}

}  // namespace quiren
