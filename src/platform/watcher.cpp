/*
 * Keeps an inotify watch on each folder it can under the watched roots and turns kernel events
 * into notices for a callback. A thread started by the constructor polls, reads event buffers and,
 * under mutex_, updates the map from watch descriptor to path and queues items; flush() hands
 * these out once that lock is released. watch() changes the same map from the caller's thread, so
 * items it queues can reach the callback there.
 */
#include "platform/watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/fs.h"

namespace quiren {

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;

std::string join(const std::string& dir, std::string_view name) {
  std::string p = dir;
  if (p.empty() || p.back() != '/') p.push_back('/');
  p.append(name);
  return p;
}

// Compares whole path components: "/a/bc" starts with "/a/b", but the next character is 'c' and
// not '/', so it is not under it. `dir` must not be empty.
bool is_under(const std::string& path, const std::string& dir) {
  if (path == dir) return true;
  if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
  return dir.back() == '/' || path[dir.size()] == '/';
}

// Some file systems leave d_type as DT_UNKNOWN; lstat then decides, and a link to a folder still
// does not count as a folder.
bool entry_is_dir(const std::string& dir, const dirent* e) {
  if (e->d_type == DT_DIR) return true;
  if (e->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::lstat(join(dir, e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

InotifyWatcher::InotifyWatcher(Callback callback) : callback_(std::move(callback)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) fs::throw_errno(errno);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    // close() may change errno, and the destructor does not run when the constructor throws, so
    // fd_ is closed here by hand.
    int err = errno;
    ::close(fd_);
    fs::throw_errno(err);
  }
  thread_ = std::thread([this] { run(); });
}

// The eventfd write wakes poll() so that the thread can end; the descriptors are closed after the
// join because run() uses them until then.
InotifyWatcher::~InotifyWatcher() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::close(wake_fd_);
}

void InotifyWatcher::watch(const std::string& root) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The root itself may be a link the user chose; below it links are never followed.
    int wd = ::inotify_add_watch(fd_, root.c_str(), kMask);
    if (wd < 0) fs::throw_errno(errno);
    // Adding a watch for a folder already watched returns the same descriptor, and try_emplace
    // then keeps the path recorded first.
    folders_.try_emplace(wd, root);
    roots_.push_back(root);
    add_tree(root, nullptr);
  }
  flush();
}

// flush_mutex_ is held during the callbacks, mutex_ only for the swap. Call this without mutex_
// held; a callback that called watch() would lock flush_mutex_ twice on one thread.
void InotifyWatcher::flush() {
  std::lock_guard<std::mutex> order(flush_mutex_);
  std::vector<WatchItem> items;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    items.swap(pending_);
  }
  for (auto& item : items) callback_(std::move(item));
}

void InotifyWatcher::unwatch(const std::string& root) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = roots_.begin(); it != roots_.end(); ++it) {
    if (*it == root) {
      roots_.erase(it);
      break;
    }
  }
  for (auto it = folders_.begin(); it != folders_.end();) {
    // With roots "/a" and "/a/b", unwatching "/a" keeps the watches of "/a/b" and the folders
    // below it.
    if (is_under(it->second, root) && !under_a_root(it->second)) {
      ::inotify_rm_watch(fd_, it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<std::string> InotifyWatcher::watched_folders() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [wd, path] : folders_) out.push_back(path);
  return out;
}

// Caller holds mutex_.
bool InotifyWatcher::under_a_root(const std::string& dir) const {
  for (const auto& r : roots_)
    if (is_under(dir, r)) return true;
  return false;
}

// Caller holds mutex_. Walks below `dir` (already watched) and watches every real folder.
void InotifyWatcher::add_tree(const std::string& dir, std::vector<std::string>* found) {
  // A folder is watched before it is listed, so an entry made in between shows up in the listing,
  // as an event, or as both.
  std::vector<std::string> stack{dir};
  while (!stack.empty()) {
    std::string current = std::move(stack.back());
    stack.pop_back();
    DIR* d = ::opendir(current.c_str());
    if (!d) continue;  // gone already, or unreadable: its own watch attempt reported that
    while (const dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = join(current, name);
      if (found) found->push_back(child);
      if (!entry_is_dir(current, e)) continue;
      int wd = ::inotify_add_watch(fd_, child.c_str(), kMask | IN_DONT_FOLLOW);
      if (wd < 0) {
        int err = errno;
        if (err != ENOENT && err != ENOTDIR)
          pending_.push_back(WatchItem{{}, "Failed to watch " + child + ": " + fs::os_error_message(err)});
        continue;
      }
      folders_.try_emplace(wd, child);
      stack.push_back(std::move(child));
    }
    ::closedir(d);
  }
}

// Caller holds mutex_.
void InotifyWatcher::drop_under(const std::string& dir) {
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (is_under(it->second, dir)) {
      ::inotify_rm_watch(fd_, it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

void InotifyWatcher::emit(WatchNotice::Kind kind, std::string path) {
  pending_.push_back(WatchItem{WatchNotice{kind, {std::move(path)}}, {}});
}

void InotifyWatcher::run() {
  alignas(inotify_event) char buf[64 * 1024];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      callback_(WatchItem{{}, fs::os_error_message(errno)});
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      callback_(WatchItem{{}, fs::os_error_message(errno)});
      continue;
    }
    handle_buffer(buf, static_cast<std::size_t>(n));
  }
}

void InotifyWatcher::handle_buffer(const char* data, std::size_t len) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    using Kind = WatchNotice::Kind;
    for (std::size_t off = 0; off + sizeof(inotify_event) <= len;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(data + off);
      // The offset advances before any `continue`. An event with ev->len 16 takes 16 header bytes
      // plus 16, so the next one starts 32 bytes further on.
      off += sizeof(inotify_event) + ev->len;
      // Tested before the lookup, as an overflow event has wd -1 and would be skipped as unknown.
      if (ev->mask & IN_Q_OVERFLOW) {
        // We lost track: tell nobody, but pick up folders created meanwhile.
        pending_.push_back(WatchItem{WatchNotice{Kind::Other, {}}, {}});
        for (const auto& root : roots_) add_tree(root, nullptr);
        continue;
      }
      auto it = folders_.find(ev->wd);
      // Events still queued for a watch already removed, such as its IN_IGNORED, end here.
      if (it == folders_.end()) continue;
      if (ev->mask & IN_IGNORED) {
        folders_.erase(it);
        continue;
      }
      // A copy, since drop_under(dir) erases the map entry it comes from.
      const std::string dir = it->second;
      bool is_root = false;
      for (const auto& r : roots_) is_root = is_root || r == dir;
      if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        // A subfolder's own departure is reported by its parent; a root has no parent here.
        if (is_root) emit(Kind::Remove, dir);
        // After a deletion the kernel drops the watch itself and IN_IGNORED clears the entry; a
        // moved folder keeps its watch and would go on reporting under its old path.
        if (ev->mask & IN_MOVE_SELF) drop_under(dir);
        continue;
      }
      std::string path = ev->len ? join(dir, std::string_view(ev->name)) : dir;
      bool folder = ev->mask & IN_ISDIR;
      if (ev->mask & IN_CREATE) {
        emit(Kind::Create, path);
        if (folder) {
          int wd = ::inotify_add_watch(fd_, path.c_str(), kMask | IN_DONT_FOLLOW);
          if (wd >= 0) {
            folders_.try_emplace(wd, path);
            // Entries made before the watch existed (mkdir -p, a quick copy) would go unseen.
            std::vector<std::string> found;
            add_tree(path, &found);
            for (auto& f : found) emit(Kind::Create, std::move(f));
          } else if (errno != ENOENT && errno != ENOTDIR) {
            pending_.push_back(WatchItem{{}, "Failed to watch " + path + ": " + fs::os_error_message(errno)});
          }
        }
      } else if (ev->mask & IN_MOVED_TO) {
        emit(Kind::Create, path);
        if (folder) {
          int wd = ::inotify_add_watch(fd_, path.c_str(), kMask | IN_DONT_FOLLOW);
          if (wd >= 0) {
            folders_.try_emplace(wd, path);
            add_tree(path, nullptr);
          }
        }
      } else if (ev->mask & (IN_MODIFY | IN_ATTRIB)) {
        emit(Kind::Modify, path);
      } else if (ev->mask & IN_DELETE) {
        emit(Kind::Remove, path);
      } else if (ev->mask & IN_MOVED_FROM) {
        emit(Kind::Remove, path);
        // Renaming "/r/a" to "/r/b" drops the old watch here, so IN_MOVED_TO gets a new
        // descriptor; otherwise the old one would come back and try_emplace would keep "/r/a".
        if (folder) drop_under(path);
      }
    }
  }
  flush();
}

}  // namespace quiren
