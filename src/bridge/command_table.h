#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.h"
#include "bridge/reply.h"

namespace quiren {

struct AppState;
class TaskPool;

// The named commands the page can call. Lookup is exact and case-sensitive; arguments are
// decoded inside the body through Args, so a bad argument stops the body before it does
// anything; every failure leaves as one message string.
class CommandTable {
 public:
  using Handler = std::function<Reply(const Args&, AppState&)>;

  void add(std::string name, Handler handler);
  bool has(std::string_view name) const;
  std::vector<std::string> names() const;

  // Runs one call on the calling thread. `args_json` is the argument object's JSON text
  // (empty for none).
  Reply call_text(std::string_view name, std::string_view args_json, AppState& state) const;
  Reply call(std::string_view name, const Json& args, AppState& state) const;

  // Runs one call as a task on `pool` and hands the reply to `done` on the worker thread.
  // An unknown name is answered at once, on the caller's thread.
  void dispatch(std::string name, std::string args_json, AppState& state, TaskPool& pool,
                std::function<void(Reply)> done) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace quiren
