/*
 * Holds at most one requested path until the page asks for it, then passes requests straight on,
 * remembering handed-out paths so that failures can be matched to them.
 */
#include "shell/common/outside_opens.h"

namespace quiren {

std::optional<std::string> OutsideOpens::handed(std::string path) {
  handed_.insert(path);
  return path;
}

std::optional<std::string> OutsideOpens::request(std::string path) {
  if (page_ready_) return handed(std::move(path));
  waiting_ = std::move(path);
  return std::nullopt;
}

std::optional<std::string> OutsideOpens::take() {
  page_ready_ = true;
  std::optional<std::string> path = std::move(waiting_);
  // A moved-from optional still counts as holding a value, so without this the next take would
  // hand out a path again.
  waiting_.reset();
  if (!path) return std::nullopt;
  return handed(std::move(*path));
}

void OutsideOpens::page_restarting() {
  page_ready_ = false;
}

bool OutsideOpens::failed(const std::string& path) {
  return handed_.erase(path) > 0;
}

}  // namespace quiren
