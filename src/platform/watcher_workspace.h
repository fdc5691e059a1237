#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_sink.h"
#include "platform/watcher.h"

namespace quiren {

// The page's events for one notice: Created / Changed / Removed per path, in order; nothing
// for other notices. Paths become UTF-8 (invalid parts shown as U+FFFD).
std::vector<FileEvent> file_events_for(const WatchNotice& notice);

// Watching of the workspace folders, pushing "file_event" to a sink. Inert until a host
// starts it; from then on it follows the workspace: folders added in a settings update are
// watched at once, folders removed are dropped, and a first folder added later starts the
// watcher.
class WorkspaceWatch {
 public:
  WorkspaceWatch() = default;
  ~WorkspaceWatch();
  WorkspaceWatch(const WorkspaceWatch&) = delete;
  WorkspaceWatch& operator=(const WorkspaceWatch&) = delete;

  // The host's set-up step. With folders, starts watching them; on failure writes
  // "Failed to start file watcher: {error}" on stderr and goes on without. Never fails.
  void start(EventSink& sink, const std::vector<std::string>& folders);
  // Called after every settings update with the workspace's folders. Does nothing until
  // start() has run.
  void follow(const std::vector<std::string>& folders);

  bool running() const;
  // Folder paths currently under watch (roots and subfolders); for tests.
  std::vector<std::string> watched_folders() const;

 private:
  // Creates the watcher and watches `folders`: all or nothing. Returns the error message.
  std::optional<std::string> start_watching(const std::vector<std::string>& folders);
  void deliver();
  void push(WatchItem item);

  mutable std::mutex mutex_;  // guards the fields below except the queue
  EventSink* sink_ = nullptr;
  std::unique_ptr<InotifyWatcher> watcher_;
  std::vector<std::string> roots_;  // folders watched, as configured

  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<WatchItem> queue_;
  bool stopping_ = false;
  std::thread delivery_;
};

}  // namespace quiren
