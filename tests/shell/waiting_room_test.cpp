#include "shell/common/waiting_room.h"

#include <gtest/gtest.h>

using namespace quiren;
using namespace std::chrono_literals;

namespace {

const WaitingRoom::Clock::time_point t0{};

TEST(WaitingRoom, AFullRoomTurnsOutWhoeverHasWaitedLongest) {
  WaitingRoom room(3);
  EXPECT_EQ(room.admit(10, t0 + 10s), std::nullopt);
  EXPECT_EQ(room.admit(11, t0 + 5s), std::nullopt);
  EXPECT_EQ(room.admit(12, t0 + 20s), std::nullopt);
  // Arrival order counts, not the deadline: 10 came first.
  EXPECT_EQ(room.admit(13, t0 + 30s), 10);
  EXPECT_FALSE(room.contains(10));
  EXPECT_EQ(room.size(), 3u);
  // Someone who leaves frees a place: the next one turns nobody out.
  room.leave(12);
  EXPECT_EQ(room.admit(14, t0 + 30s), std::nullopt);
  // Coming back (a kept-alive connection between requests) puts one at the back of the queue.
  EXPECT_EQ(room.admit(11, t0 + 40s), std::nullopt);
  EXPECT_EQ(room.admit(15, t0 + 40s), 13);
  EXPECT_EQ(room.admit(16, t0 + 40s), 14);
  EXPECT_EQ(room.admit(17, t0 + 40s), 11);
  room.leave(99);  // not there: nothing happens
  EXPECT_EQ(room.size(), 3u);
}

TEST(WaitingRoom, OverdueOnesLeaveAtTheirDeadlineAndTheNextDeadlineFollows) {
  WaitingRoom room(8);
  EXPECT_EQ(room.next_deadline(), std::nullopt);
  room.admit(1, t0 + 10s);
  room.admit(2, t0 + 2s);
  room.admit(3, t0 + 10s);
  room.admit(4, t0 + 5s);
  EXPECT_EQ(room.next_deadline(), t0 + 2s);
  EXPECT_EQ(room.overdue(t0 + 1s), std::vector<int>{});
  EXPECT_EQ(room.overdue(t0 + 5s), (std::vector<int>{2, 4}));  // a deadline reached is past
  EXPECT_EQ(room.next_deadline(), t0 + 10s);
  EXPECT_FALSE(room.contains(2));
  EXPECT_TRUE(room.contains(1));
  EXPECT_EQ(room.overdue(t0 + 60s), (std::vector<int>{1, 3}));
  EXPECT_EQ(room.size(), 0u);
  EXPECT_EQ(room.next_deadline(), std::nullopt);
}

TEST(WaitingRoom, ARequestHeadEndsAtItsEmptyLine) {
  const auto npos = std::string_view::npos;
  struct Case {
    std::string_view buffered;
    std::size_t end;
  };
  const Case cases[] = {
      {"", npos},
      {"GET / HTTP/1.1\r\n", npos},
      {"GET / HTTP/1.1\r\nHost: a\r\n", npos},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r", npos},
      {"GET / HTTP/1.1\r\n\r\n", 18},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 27},
      // what follows (a body, the next request) is not part of the head
      {"POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET / HTTP/1.1\r\n\r\n", 39},
      // a header line ended by a bare LF, then the empty line: the server's parser ends there too
      {"GET / HTTP/1.1\nHost: a\n\r\n", 25},
      // bare LFs alone never end a head
      {"GET / HTTP/1.1\n\n", npos},
  };
  for (const auto& c : cases) EXPECT_EQ(request_head_end(c.buffered), c.end) << c.buffered;
}

}  // namespace
