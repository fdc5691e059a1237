#include "shell/common/write_grant.h"

namespace quiren {

void WriteGrant::grant(std::string path) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = std::move(path);
}

void WriteGrant::revoke() {
  std::lock_guard<std::mutex> lock(mutex_);
  path_.reset();
}

bool WriteGrant::consume(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool granted = path_ && *path_ == path;
  path_.reset();  // a wrong path uses the grant up too: one attempt, then ask the user again
  return granted;
}

}  // namespace quiren
