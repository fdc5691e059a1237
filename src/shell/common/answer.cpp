/*
 * Runs a named command from the core's table against the core's shared state and returns its reply
 * as envelope text, either directly or through the pool.
 */
#include "shell/common/answer.h"

#include <utility>

namespace quiren {

std::string answer(Core& core, std::string_view name, const Json& args) {
  return core.table.call(name, args, *core.state).envelope();
}

void answer_later(Core& core, std::string name, Json args, std::function<void(std::string envelope)> done) {
  core.table.dispatch(std::move(name), std::move(args), *core.state, core.pool,
                      [done = std::move(done)](Reply reply) { done(std::move(reply).envelope()); });
}

}  // namespace quiren
