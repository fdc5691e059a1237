#include "util/piece_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace quiren;

namespace {

// A text of `n` bytes that shows where each byte came from, read `step` bytes a call at most.
struct Source {
  std::string text;
  std::size_t step;
  std::size_t at = 0;
  std::size_t calls = 0;
  std::size_t operator()(char* into, std::size_t max) {
    ++calls;
    const std::size_t n = std::min({max, step, text.size() - at});
    std::memcpy(into, text.data() + at, n);
    at += n;
    return n;
  }
};

// The same text read at offsets, as a file is by two threads at once.
PieceReaderAt at_offsets(const std::string& text) {
  return [&text](std::uint64_t offset, char* into, std::size_t max) {
    if (offset >= text.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(max, text.size() - offset);
    std::memcpy(into, text.data() + offset, n);
    return n;
  };
}

std::string text_of(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += std::to_string(i) + ",";
  s.resize(n);
  return s;
}

}  // namespace

// Both passes see the whole text in order, however it is cut into pieces and however much
// longer it is than the ring (pieces are reused many times over). When the front pass declines
// early, reading stops soon after, and the back pass still gets every byte that was read.
TEST(PieceRelay, BothPassesSeeEveryPieceInOrder) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100000}, std::size_t{9} << 20}) {
    for (const std::size_t step : {std::size_t{1} << 30, std::size_t{4099}}) {
      if (size > (1u << 20) && step < 8192) continue;  // a few thousand pieces are enough
      SCOPED_TRACE(std::to_string(size) + " bytes read " + std::to_string(step) + " at most");
      Source source{text_of(size), step};
      std::string front;
      std::string back;
      relay_pieces(
          std::ref(source),
          [&](std::string_view p) {
            front.append(p);
            return true;
          },
          [&](std::string_view p) {
            back.append(p);
            return true;
          });
      EXPECT_TRUE(front == source.text) << front.size() << " bytes";
      EXPECT_TRUE(back == source.text) << back.size() << " bytes";

      Source again{text_of(size), step};
      std::string head;
      back.clear();
      relay_pieces(
          std::ref(again),
          [&](std::string_view p) {
            head.append(p);
            return head.size() < 5000;
          },
          [&](std::string_view p) {
            back.append(p);
            return true;
          });
      // The back pass has everything read, which is where a caller goes on from; reading
      // stopped within the ring's length of where the front pass declined.
      EXPECT_TRUE(head == again.text.substr(0, head.size())) << head.size() << " bytes";
      EXPECT_TRUE(back == again.text.substr(0, again.at)) << back.size() << " bytes";
      EXPECT_GE(back.size(), head.size());
      EXPECT_LE(again.at, head.size() + (std::size_t{4} << 20));
    }
  }
}

// Read at offsets by two threads, the passes still see the text whole and in order, whether it
// ends inside a piece or exactly at the end of one; when the front pass declines, the count
// returned is where the back pass's bytes end, and a failure in either reader reaches the caller.
TEST(PieceRelay, TwoReadersAtOffsetsGiveTheSameText) {
  const std::size_t piece = std::size_t{256} << 10;
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, piece, 3 * piece, (std::size_t{9} << 20) + 17}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string text = text_of(size);
    std::string front;
    std::string back;
    const std::uint64_t taken = relay_pieces(
        {},
        [&](std::string_view p) {
          front.append(p);
          return true;
        },
        [&](std::string_view p) {
          back.append(p);
          return true;
        },
        at_offsets(text));
    EXPECT_TRUE(front == text) << front.size() << " bytes";
    EXPECT_TRUE(back == text) << back.size() << " bytes";
    EXPECT_EQ(taken, text.size());

    std::string head;
    back.clear();
    const std::uint64_t upto = relay_pieces(
        {},
        [&](std::string_view p) {
          head.append(p);
          return head.size() < 5000;
        },
        [&](std::string_view p) {
          back.append(p);
          return true;
        },
        at_offsets(text));
    EXPECT_TRUE(back == text.substr(0, upto)) << back.size() << " bytes";
    EXPECT_GE(back.size(), std::min<std::size_t>(head.size(), text.size()));
  }
  const std::string text = text_of(16u << 20);
  for (const std::uint64_t bad : {std::uint64_t{0}, std::uint64_t{5} * piece}) {  // a piece of each reader
    SCOPED_TRACE(bad);
    const auto reader = at_offsets(text);
    try {
      relay_pieces(
          {}, [](std::string_view) { return true; }, [](std::string_view) { return true; },
          [&](std::uint64_t offset, char* into, std::size_t max) {
            if (offset == bad) throw std::runtime_error("unreadable");
            return reader(offset, into, max);
          });
      ADD_FAILURE() << "expected the failure to be thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unreadable");
    }
  }
}

// Once the back pass declines, reading stops within the ring's length instead of going on to
// the end of a long text.
TEST(PieceRelay, ReadingStopsWhenTheBackPassDeclines) {
  Source source{text_of(64u << 20), 1u << 16};
  std::size_t back_seen = 0;
  relay_pieces(
      std::ref(source), [](std::string_view) { return true; },
      [&](std::string_view p) { return (back_seen += p.size()) < (1u << 20); });
  EXPECT_GE(back_seen, 1u << 20);
  EXPECT_LT(source.at, std::size_t{8} << 20);
}

// A failure while reading or in either pass reaches the caller, and the other threads stop
// rather than wait for pieces that never come.
TEST(PieceRelay, AFailureAnywhereReachesTheCaller) {
  struct Case {
    const char* where;
    bool read;
    bool front;
    bool back;
  } cases[] = {{"read", true, false, false}, {"front", false, true, false}, {"back", false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Source source{text_of(16u << 20), 1u << 16};
    std::size_t pieces = 0;
    auto maybe_fail = [&](bool here) {
      if (here && ++pieces == 20) throw std::runtime_error(std::string("failed in ") + c.where);
    };
    try {
      relay_pieces(
          [&](char* into, std::size_t max) {
            maybe_fail(c.read);
            return source(into, max);
          },
          [&](std::string_view) {
            maybe_fail(c.front);
            return true;
          },
          [&](std::string_view) {
            maybe_fail(c.back);
            return true;
          });
      ADD_FAILURE() << "expected the failure to be thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("failed in ") + c.where);
    }
    EXPECT_LT(source.at, source.text.size());
  }
}
