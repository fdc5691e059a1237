#pragma once
#include <mutex>
#include <utility>

#include "util/error.h"

namespace quiren {

// An exclusive lock around one shared object. A body that fails abnormally (anything but a
// CommandError) while holding the lock poisons it for the rest of the process: every later
// user gets the poisoned-lock error and the object is never touched again.
template <typename T>
class Guarded {
 public:
  template <typename... A>
  explicit Guarded(A&&... args) : value_(std::forward<A>(args)...) {}

  template <typename Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (poisoned_) throw CommandError(kPoisonedLock);
    try {
      return std::forward<Fn>(fn)(value_);
    } catch (const CommandError&) {
      throw;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace quiren
