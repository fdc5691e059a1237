#pragma once
#include <mutex>
#include <optional>
#include <string>

namespace quiren {

// The page may write exactly one file: the one the user just chose in the save dialog. Each
// answer of the save dialog replaces the grant; one write attempt uses it up, whether or not
// the write succeeds, so a page that went wrong cannot write anywhere else or twice.
class WriteGrant {
 public:
  void grant(std::string path);
  void revoke();
  // True when `path` is exactly the granted path. Either way the grant is gone afterwards.
  bool consume(const std::string& path);

 private:
  std::mutex mutex_;
  std::optional<std::string> path_;
};

}  // namespace quiren
