#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quiren {

// What the watcher noticed, before the workspace turns it into page events.
struct WatchNotice {
  enum class Kind { Create, Modify, Remove, Other };
  Kind kind = Kind::Other;
  std::vector<std::string> paths;  // bytes as the file system gave them
};

// One item of the watcher's stream: a notice, or an error text in its place.
struct WatchItem {
  WatchNotice notice;
  std::string error;  // non-empty: this item is an error
};

// A recursive inotify watcher. Each watched root covers every folder below it, including
// folders created later; symbolic links are never followed below a root. Items are handed to
// the callback on the watcher's own thread, which must not block for long.
//
// Mapping: created or moved-in entries are creations (so an editor renaming its new copy
// over a document reports that document as created), written or re-attributed entries are
// modifications, deleted or moved-away entries are removals. An overflow of the kernel queue
// is an Other notice (the page is not told), after which the roots are walked again so that
// folders created meanwhile are watched.
class InotifyWatcher {
 public:
  using Callback = std::function<void(WatchItem)>;

  // Throws fs::IoError when inotify cannot be set up.
  explicit InotifyWatcher(Callback callback);
  ~InotifyWatcher();
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  // Watches `root` and everything below it. Throws fs::IoError when the root itself cannot
  // be watched; subfolders that cannot be watched are reported as error items and skipped.
  void watch(const std::string& root);
  // Drops the watches of `root` (those that no other root still needs).
  void unwatch(const std::string& root);
  // The folders currently watched (roots and subfolders); for tests and diagnostics.
  std::vector<std::string> watched_folders() const;

 private:
  void run();
  void handle_buffer(const char* data, std::size_t len);
  // Adds watches for `dir` and its subfolders; the paths of entries found inside folders
  // that were new are appended to `found` when given.
  void add_tree(const std::string& dir, std::vector<std::string>* found);
  void drop_under(const std::string& dir);
  bool under_a_root(const std::string& dir) const;
  void emit(WatchNotice::Kind kind, std::string path);
  void flush();

  Callback callback_;
  int fd_ = -1;
  int wake_fd_ = -1;
  mutable std::mutex mutex_;
  std::mutex flush_mutex_;              // keeps items in order when two threads flush
  std::map<int, std::string> folders_;  // watch descriptor -> folder path
  std::vector<std::string> roots_;
  std::vector<WatchItem> pending_;  // collected under mutex_, handed out after it
  std::thread thread_;
};

}  // namespace quiren
