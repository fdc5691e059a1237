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

  // Runs one call on the calling thread. `args` is the argument object: null for none, and a
  // discarded value (what a non-throwing Json::parse gives for broken text) for text that was
  // not JSON.
  Reply call(std::string_view name, const Json& args, AppState& state) const;
  // The same with the argument object as JSON text (empty for none).
  Reply call_text(std::string_view name, std::string_view args_json, AppState& state) const;

  // Runs one call as a task on `pool` and hands the reply to `done` on the worker thread.
  // An unknown name is answered at once, on the caller's thread.
  void dispatch(std::string name, Json args, AppState& state, TaskPool& pool, std::function<void(Reply)> done) const;

  // The argument object of an argument text: null for blank text, discarded for broken text.
  static Json parse_args(std::string_view args_json);

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace quiren
