/*
 * Runs handlers by name and turns what they throw into error replies. Both call_text and dispatch
 * end in call, which does the lookup and the catching; dispatch merely moves that step to a pool
 * worker. The handler map has no lock, so registration must finish before calls run on other
 * threads.
 */
#include "bridge/command_table.h"

#include "bridge/task_pool.h"
#include "util/error.h"

namespace quiren {

namespace {
Reply unknown(std::string_view name) {
  return Reply::error("command " + std::string(name) + " not found");
}
}  // namespace

void CommandTable::add(std::string name, Handler handler) {
  // Adding a name again replaces its earlier handler.
  handlers_[std::move(name)] = std::move(handler);
}

bool CommandTable::has(std::string_view name) const {
  return handlers_.find(name) != handlers_.end();
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : handlers_) out.push_back(name);
  return out;
}

Reply CommandTable::call(std::string_view name, const Json& args, AppState& state) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return unknown(name);
  if (args.is_discarded()) return Reply::error("invalid args for command " + std::string(name) + ": not JSON");
  try {
    return it->second(Args(std::string(name), &args), state);
  } catch (const CommandError& e) {
    // This message is passed on unchanged, while other exceptions get the "internal error" prefix.
    return Reply::error(e.what());
  } catch (const std::exception& e) {
    return Reply::error(std::string("internal error: ") + e.what());
  } catch (...) {
    return Reply::error("internal error");
  }
}

Json CommandTable::parse_args(std::string_view args_json) {
  bool blank = args_json.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (blank) return Json();  // null: no argument object
  // The false argument turns off parse exceptions; broken text becomes a discarded value, which
  // call rejects.
  return Json::parse(args_json, nullptr, false);
}

Reply CommandTable::call_text(std::string_view name, std::string_view args_json, AppState& state) const {
  if (!has(name)) return unknown(name);
  return call(name, parse_args(args_json), state);
}

void CommandTable::dispatch(std::string name, Json args, AppState& state, TaskPool& pool,
                            std::function<void(Reply)> done) const {
  if (!has(name)) {
    done(unknown(name));
    return;
  }
  // The task owns the name, arguments and callback, but holds this table and the state by
  // reference, so both must outlive it.
  pool.post([this, name = std::move(name), args = std::move(args), &state, done = std::move(done)] {
    done(call(name, args, state));
  });
}

}  // namespace quiren
