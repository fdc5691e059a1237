#pragma once
#include <stdexcept>
#include <string>

namespace quiren {

// An error reply: the message reaches the page as the command's error string. Throwing it is
// an ordinary failure and never poisons a lock.
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

}  // namespace quiren
