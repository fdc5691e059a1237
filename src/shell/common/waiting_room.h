#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quiren {

// The bookkeeping of the web host's connections that have not yet sent a whole request (new
// ones, kept-alive ones between requests, and ones being closed). Anyone on the machine can open
// such a connection and then say nothing, or drip a header byte a second; they must cost no
// thread and cannot pile up. Each may wait only until its deadline, and the room holds at most
// `capacity`: one more turns out the one that has waited longest, so a fresh real request always
// gets in. Pure bookkeeping of ids (the host's socket numbers), no I/O, so it is tested alone.
class WaitingRoom {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WaitingRoom(std::size_t capacity);

  // Takes `id` in until `deadline`. When the room was full, returns the id turned out to make
  // space (it has left the room).
  std::optional<int> admit(int id, Clock::time_point deadline);
  // `id` leaves (its request is complete, or it was closed); no-op for an id not in the room.
  void leave(int id);
  // Those whose deadline is at or before `now`, oldest first; they have left the room.
  std::vector<int> overdue(Clock::time_point now);
  // The earliest deadline of anyone in the room.
  std::optional<Clock::time_point> next_deadline() const;
  bool contains(int id) const;
  std::size_t size() const { return waiting_.size(); }

 private:
  struct Entry {
    int id;
    Clock::time_point deadline;
  };
  std::size_t capacity_;
  std::vector<Entry> waiting_;  // in order of arrival; a few hundred at most
};

// Where the head of an HTTP request (request line and header lines) ends in `buffered`: the
// offset just past its empty line, or npos while it has not all arrived. The empty line is a
// lone CRLF after a line's LF, the way the server's own parser ends a head.
std::size_t request_head_end(std::string_view buffered);

}  // namespace quiren
