#pragma once
#include <optional>
#include <set>
#include <string>

namespace quiren {

// Documents asked for from outside the page (the command line, "Open With", a second launch),
// already checked by the host. The page takes the waiting one once, when its own start-up
// reaches the point where it would open the welcome document; from then on each new request
// goes to the page at once. A request that arrives while the page is (re)loading waits, and a
// later one replaces it: the window ends up showing what the user asked for last.
//
// Main thread only: the host calls it from GTK signal handlers and the page's shell operations.
class OutsideOpens {
 public:
  // A new request. Returns the path to push to the page now, or nothing when it waits.
  std::optional<std::string> request(std::string path);
  // The page's start-up asks once: the waiting request, if any. Later requests are pushed.
  std::optional<std::string> take();
  // A new page load began: hold requests until that page asks.
  void page_restarting();
  // The page could not open a document it was handed. True (once) when the host handed out
  // that path, so only real failures of outside requests are reported, each once.
  bool failed(const std::string& path);

 private:
  std::optional<std::string> handed(std::string path);

  std::optional<std::string> waiting_;
  bool page_ready_ = false;
  std::set<std::string> handed_;
};

}  // namespace quiren
