/*
 * Follows the workspace folders with an InotifyWatcher and sends their changes to the page's sink.
 * The watcher's callback only appends to a queue; a delivery thread takes items off it, writes
 * errors to stderr and emits the rest as events, so a slow sink does not hold up the watcher.
 * mutex_ guards the set-up and queue_mutex_ the queue. push() can run while another thread or its
 * own caller holds mutex_, so it must not take that lock.
 */
#include "platform/watcher_workspace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/path_text.h"
#include "util/fs.h"

namespace quiren {

namespace {

void stderr_line(const std::string& line) {
  // One fwrite for text and newline keeps lines from two threads from mixing.
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// stat follows links, so a dangling link counts as missing, as does a path that cannot be reached.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

std::vector<FileEvent> file_events_for(const WatchNotice& notice) {
  const char* kind = nullptr;
  switch (notice.kind) {
    case WatchNotice::Kind::Create:
      kind = "Created";
      break;
    case WatchNotice::Kind::Modify:
      kind = "Changed";
      break;
    case WatchNotice::Kind::Remove:
      kind = "Removed";
      break;
    case WatchNotice::Kind::Other:
      return {};
  }
  std::vector<FileEvent> events;
  // Uses path_for_page rather than lossy_utf8 so that a path the page sends back still leads to
  // the same bytes.
  for (const auto& p : notice.paths) events.push_back(FileEvent{kind, path_for_page(p)});
  return events;
}

WorkspaceWatch::~WorkspaceWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    watcher_.reset();  // joins the watcher's thread: nothing is queued after this
  }
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    // Set under queue_mutex_ so that the delivery thread cannot miss it between testing its
    // condition and going to sleep. That thread empties the queue before it ends, so the sink must
    // live until the join.
    stopping_ = true;
  }
  queue_ready_.notify_all();
  if (delivery_.joinable()) delivery_.join();
}

void WorkspaceWatch::start(EventSink& sink, const std::vector<std::string>& folders) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept even without folders, so that follow() can start the watcher when a first one is added.
  sink_ = &sink;
  if (folders.empty() || watcher_) return;
  if (auto err = start_watching(folders)) stderr_line("Failed to start file watcher: " + *err);
}

void WorkspaceWatch::follow(const std::vector<std::string>& folders) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!sink_) return;  // the host never asked for watching (quiren-cmd, tests)
  if (!watcher_) {
    if (!folders.empty())
      if (auto err = start_watching(folders)) stderr_line("Failed to start file watcher: " + *err);
    return;
  }
  for (auto it = roots_.begin(); it != roots_.end();) {
    if (contains(folders, *it)) {
      ++it;
      continue;
    }
    watcher_->unwatch(*it);
    it = roots_.erase(it);
  }
  // The folders of one update are watched together or not at all, as at start-up; a folder
  // that does not exist is simply left out.
  std::vector<std::string> added;
  for (const auto& folder : folders) {
    // A missing folder stays out of roots_, so the next update tries it again.
    if (contains(roots_, folder) || contains(added, folder) || !exists(folder)) continue;
    try {
      watcher_->watch(folder);
      added.push_back(folder);
    } catch (const fs::IoError& e) {
      for (const auto& a : added) watcher_->unwatch(a);
      stderr_line("Watcher error: Failed to watch " + lossy_utf8(folder) + ": " + e.what());
      return;
    }
  }
  roots_.insert(roots_.end(), added.begin(), added.end());
}

std::optional<std::string> WorkspaceWatch::start_watching(const std::vector<std::string>& folders) {
  // The watcher stays local until the folders are all watched; an early return destroys it and,
  // with it, its watches and thread.
  std::unique_ptr<InotifyWatcher> watcher;
  try {
    watcher = std::make_unique<InotifyWatcher>([this](WatchItem item) { push(std::move(item)); });
  } catch (const fs::IoError& e) {
    return std::string("Failed to create watcher: ") + e.what();
  }
  std::vector<std::string> roots;
  for (const auto& folder : folders) {
    if (contains(roots, folder) || !exists(folder)) continue;
    try {
      watcher->watch(folder);
      roots.push_back(folder);
    } catch (const fs::IoError& e) {
      return "Failed to watch " + lossy_utf8(folder) + ": " + e.what();
    }
  }
  watcher_ = std::move(watcher);
  roots_ = std::move(roots);
  if (!delivery_.joinable()) delivery_ = std::thread([this] { deliver(); });
  return std::nullopt;
}

void WorkspaceWatch::push(WatchItem item) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue_.push_back(std::move(item));
  }
  queue_ready_.notify_one();
}

void WorkspaceWatch::deliver() {
  EventSink* sink = nullptr;
  {
    // start_watching() starts this thread with mutex_ held, so this waits until that caller is
    // done.
    std::lock_guard<std::mutex> lock(mutex_);
    sink = sink_;
  }
  for (;;) {
    WatchItem item;
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      queue_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue after the wait means that stopping_ is set.
      if (queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!item.error.empty()) {
      stderr_line("Watcher error: " + lossy_utf8(item.error));
      continue;
    }
    for (const auto& event : file_events_for(item.notice)) {
      try {
        sink->emit("file_event", Json(event));
      } catch (...) {
        // A failed push is the page's loss alone; the next event is tried as usual.
      }
    }
  }
}

bool WorkspaceWatch::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return watcher_ != nullptr;
}

std::vector<std::string> WorkspaceWatch::watched_folders() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return watcher_ ? watcher_->watched_folders() : std::vector<std::string>{};
}

}  // namespace quiren
