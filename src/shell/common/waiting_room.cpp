/*
 * Keeps ids in a vector in order of arrival, so the front is the one to turn out, while deadlines
 * may stand in any order and are found by scanning.
 */
#include "shell/common/waiting_room.h"

#include <algorithm>

namespace quiren {

// At least 1, so that a full room has an entry for `admit` to take from the front.
WaitingRoom::WaitingRoom(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

std::optional<int> WaitingRoom::admit(int id, Clock::time_point deadline) {
  // An id already inside goes to the back with its new deadline, and nobody is turned out for it.
  leave(id);
  std::optional<int> turned_out;
  if (waiting_.size() >= capacity_) {
    turned_out = waiting_.front().id;
    waiting_.erase(waiting_.begin());
  }
  waiting_.push_back({id, deadline});
  return turned_out;
}

void WaitingRoom::leave(int id) {
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [id](const Entry& e) { return e.id == id; });
  if (it != waiting_.end()) waiting_.erase(it);
}

std::vector<int> WaitingRoom::overdue(Clock::time_point now) {
  std::vector<int> out;
  std::erase_if(waiting_, [&](const Entry& e) {
    if (e.deadline > now) return false;
    out.push_back(e.id);
    return true;
  });
  return out;
}

std::optional<WaitingRoom::Clock::time_point> WaitingRoom::next_deadline() const {
  if (waiting_.empty()) return std::nullopt;
  return std::min_element(waiting_.begin(), waiting_.end(),
                          [](const Entry& a, const Entry& b) { return a.deadline < b.deadline; })
      ->deadline;
}

bool WaitingRoom::contains(int id) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [id](const Entry& e) { return e.id == id; });
}

std::size_t request_head_end(std::string_view buffered) {
  // "GET / HTTP/1.1\r\n\r\n" matches at the LF at offset 15, giving 18, its whole length.
  auto at = buffered.find("\n\r\n");
  return at == std::string_view::npos ? std::string_view::npos : at + 3;
}

}  // namespace quiren
