#include "util/piece_relay.h"

#include <sched.h>
#include <sys/mman.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quiren {

namespace {

// Pieces that fit a processor's cache several times over, and enough of them that a reader
// seldom waits for the slower pass.
constexpr std::size_t kSlots = 8;
constexpr std::size_t kSlotBytes = std::size_t{256} << 10;
constexpr std::size_t kRingBytes = kSlots * kSlotBytes;
// Two readers take every other piece, so each slot is only ever filled by the same one.
static_assert(kSlots % 2 == 0);
// Some ten microseconds of spinning before a wait sleeps: longer spins cost the reader more than
// they save when the processors are shared with other work.
constexpr std::size_t kSpins = 2000;

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Where the threads wait for one another. A piece takes some microseconds to read or pass
// over, and falling asleep and being woken costs about as much again, so when every thread has
// a processor of its own a wait spins for a while before it sleeps.
class Signal {
 public:
  explicit Signal(std::size_t spins) : spins_(spins) {}
  template <class Ready>
  void wait_until(Ready ready) {
    for (std::size_t k = 0; k < spins_; ++k) {
      if (ready()) return;
#if defined(__SSE2__)
      _mm_pause();
#endif
    }
    std::unique_lock<std::mutex> lock(mutex_);
    moved_.wait(lock, ready);
  }
  // After a change the waiters look at; taking the lock once orders the change before a
  // sleeper's last look.
  void notify() {
    { const std::lock_guard<std::mutex> lock(mutex_); }
    moved_.notify_all();
  }

 private:
  std::size_t spins_;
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

std::uint64_t relay_pieces(const PieceReader& read, const PieceConsumer& front, const PieceConsumer& back,
                           const PieceReaderAt& read_at) {
  const bool positional = static_cast<bool>(read_at);
  // A second reader pays only when it has a processor of its own, and so does spinning.
  const std::size_t processors = usable_processors();
  const std::size_t readers = positional && processors >= 4 ? 2 : 1;
  Signal signal(processors >= readers + 2 ? kSpins : 0);
  // The ring's pages are all made at once (one call instead of a fault for each page the
  // first read into it touches), and not zero-filled by us: every byte a pass sees was read
  // into it first.
  void* mapped = ::mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  struct Unmap {
    void operator()(char* p) const { ::munmap(p, kRingBytes); }
  };
  const std::unique_ptr<char, Unmap> ring(static_cast<char*>(mapped));
  std::vector<std::size_t> sizes(kSlots);
  // Per slot, 1 + the number of the piece in it once it is there.
  std::vector<std::atomic<std::uint64_t>> ready(kSlots);
  // Per pass, the pieces it is done with; kNever once it takes no more.
  std::atomic<std::uint64_t> done[2] = {0, 0};
  // Set when the back pass declines more or anything fails: nothing more is read or passed over.
  std::atomic<bool> stop{false};
  // Set when the front pass declines more: nothing more is read, and the back pass finishes
  // what was.
  std::atomic<bool> front_declined{false};
  // The piece the text ends in (the first read short or empty): no piece after it is read.
  std::atomic<std::uint64_t> last_piece{kNever};
  std::uint64_t taken = 0;  // bytes the back pass was given
  std::exception_ptr failure[3];
  const auto fail = [&](std::size_t which) {
    failure[which] = std::current_exception();
    stop.store(true, std::memory_order_release);
    signal.notify();
  };

  // Reader r reads pieces r, r + readers, …: from a positional source each reads its own
  // pieces at their offsets, so that two threads copy the file at once. A piece shorter than a
  // slot from a positional source is the end of the text: what follows it is never passed on.
  const auto reader = [&](std::size_t r) {
    for (std::uint64_t k = r;; k += readers) {
      const std::size_t slot = k % kSlots;
      // The slot held piece k - kSlots: both passes must be past it.
      signal.wait_until([&] {
        for (const auto& d : done) {
          const std::uint64_t n = d.load(std::memory_order_acquire);
          if (n != kNever && n + kSlots <= k) return stop.load(std::memory_order_acquire);
        }
        return true;
      });
      if (stop.load(std::memory_order_acquire)) return;
      std::size_t got = 0;
      if (!front_declined.load(std::memory_order_acquire) && k <= last_piece.load(std::memory_order_acquire))
        got = positional ? read_at(k * kSlotBytes, ring.get() + slot * kSlotBytes, kSlotBytes)
                         : read(ring.get() + slot * kSlotBytes, kSlotBytes);
      const bool last = got == 0 || (positional && got < kSlotBytes);
      if (last) {
        for (std::uint64_t seen = last_piece.load(); k < seen && !last_piece.compare_exchange_weak(seen, k);) {
        }
      }
      sizes[slot] = got;
      ready[slot].store(k + 1, std::memory_order_release);
      signal.notify();
      if (last) return;
    }
  };

  const auto pass = [&](std::size_t which, const PieceConsumer& consume) {
    try {
      for (std::uint64_t j = 0;; ++j) {
        const std::size_t slot = j % kSlots;
        signal.wait_until([&] {
          return ready[slot].load(std::memory_order_acquire) == j + 1 || stop.load(std::memory_order_acquire);
        });
        if (stop.load(std::memory_order_acquire)) break;
        const std::size_t got = sizes[slot];
        if (got == 0) break;
        const bool more = consume({ring.get() + slot * kSlotBytes, got});
        if (which == 1) taken += got;
        if (!more) {
          (which == 0 ? front_declined : stop).store(true, std::memory_order_release);
          break;
        }
        done[which].store(j + 1, std::memory_order_release);
        signal.notify();
        if (positional && got < kSlotBytes) break;
      }
    } catch (...) {
      fail(which);
    }
    done[which].store(kNever, std::memory_order_release);
    signal.notify();
  };

  std::vector<std::thread> helpers;
  struct JoinOnExit {
    std::vector<std::thread>& threads;
    ~JoinOnExit() {
      for (auto& t : threads)
        if (t.joinable()) t.join();
    }
  } join_on_exit{helpers};
  helpers.emplace_back(pass, 0, std::cref(front));
  helpers.emplace_back(pass, 1, std::cref(back));
  if (readers == 2)
    helpers.emplace_back([&] {
      try {
        reader(1);
      } catch (...) {
        fail(2);
      }
    });

  try {
    reader(0);
  } catch (...) {
    stop.store(true, std::memory_order_release);
    signal.notify();
    throw;
  }
  for (auto& t : helpers) t.join();
  for (auto& f : failure)
    if (f) std::rethrow_exception(f);
  return taken;
}

}  // namespace quiren
