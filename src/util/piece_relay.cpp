#include "util/piece_relay.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quiren {

namespace {

// Pieces that fit a processor's cache several times over, and enough of them that the reader
// seldom waits for the slower pass.
constexpr std::size_t kSlots = 8;
constexpr std::size_t kSlotBytes = std::size_t{256} << 10;
// About a hundred microseconds of spinning before a wait sleeps.
constexpr std::size_t kSpins = 20000;

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// A count one thread moves on and others wait on. A piece takes some microseconds to read or
// pass over, and falling asleep and being woken costs about as much again, so when every
// thread has a processor of its own a wait spins for a while before it sleeps.
class Progress {
 public:
  std::uint64_t load() const { return value_.load(std::memory_order_acquire); }
  void publish(std::uint64_t v) {
    value_.store(v, std::memory_order_release);
    // Taking the lock once orders the store before a sleeper's last look at the count.
    { const std::lock_guard<std::mutex> lock(mutex_); }
    moved_.notify_all();
  }
  // Returns the count once it is past `seen`.
  std::uint64_t wait_past(std::uint64_t seen, std::size_t spins) {
    for (std::size_t k = 0; k < spins; ++k) {
      const std::uint64_t now = load();
      if (now > seen) return now;
#if defined(__SSE2__)
      _mm_pause();
#endif
    }
    std::unique_lock<std::mutex> lock(mutex_);
    moved_.wait(lock, [&] { return load() > seen; });
    return load();
  }

 private:
  std::atomic<std::uint64_t> value_{0};
  std::mutex mutex_;
  std::condition_variable moved_;
};

std::size_t usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<std::size_t>(CPU_COUNT(&set));
}

}  // namespace

void relay_pieces(const PieceReader& read, const PieceConsumer& front, const PieceConsumer& back) {
  // Three threads: spinning pays only when each has a processor of its own.
  const std::size_t spins = usable_processors() >= 3 ? kSpins : 0;
  // Not zero-filled: every byte a pass sees was read into it first.
  const std::unique_ptr<char[]> ring(new char[kSlots * kSlotBytes]);
  std::vector<std::size_t> sizes(kSlots);
  Progress filled;  // pieces put in the ring; a piece of 0 bytes is the end
  // Per pass, the pieces it is done with; kNever once it wants no more.
  Progress done[2];
  // Set when the back pass declines more or anything fails: nothing more is read or passed over.
  std::atomic<bool> stop{false};
  // Set when the front pass declines more: nothing more is read, and the back pass finishes
  // what was.
  std::atomic<bool> front_declined{false};
  std::exception_ptr failure[2];

  auto pass = [&](int which, const PieceConsumer& consume) {
    try {
      std::uint64_t f = 0;
      for (std::uint64_t j = 0;; ++j) {
        while (f <= j) f = filled.wait_past(f, spins);
        if (stop.load(std::memory_order_acquire)) break;
        const std::size_t got = sizes[j % kSlots];
        if (got == 0) break;
        if (!consume({ring.get() + (j % kSlots) * kSlotBytes, got})) {
          (which == 0 ? front_declined : stop).store(true, std::memory_order_release);
          break;
        }
        done[which].publish(j + 1);
      }
    } catch (...) {
      failure[which] = std::current_exception();
      stop.store(true, std::memory_order_release);
    }
    done[which].publish(kNever);
  };
  std::thread threads[2] = {std::thread(pass, 0, std::cref(front)), std::thread(pass, 1, std::cref(back))};
  struct JoinOnExit {
    std::thread (&threads)[2];
    ~JoinOnExit() {
      for (auto& t : threads)
        if (t.joinable()) t.join();
    }
  } join_on_exit{threads};

  try {
    std::uint64_t free_from[2] = {0, 0};
    for (std::uint64_t k = 0;; ++k) {
      // The slot of piece k held piece k - kSlots: both passes must be past it.
      for (auto w : {0, 1})
        while (free_from[w] != kNever && free_from[w] + kSlots <= k)
          free_from[w] = done[w].wait_past(free_from[w], spins);
      if (stop.load(std::memory_order_acquire)) {
        filled.publish(kNever);  // wakes a pass still waiting, which then sees `stop`
        break;
      }
      char* slot = ring.get() + (k % kSlots) * kSlotBytes;
      const std::size_t got = front_declined.load(std::memory_order_acquire) ? 0 : read(slot, kSlotBytes);
      sizes[k % kSlots] = got;
      filled.publish(k + 1);
      if (got == 0) break;
    }
  } catch (...) {
    stop.store(true, std::memory_order_release);
    filled.publish(kNever);
    throw;
  }
  for (auto& t : threads) t.join();
  for (auto& f : failure)
    if (f) std::rethrow_exception(f);
}

}  // namespace quiren
