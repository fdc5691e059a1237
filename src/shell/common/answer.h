#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "commands/core.h"

namespace quiren {

// One call of the page, answered the same way by both hosts: the command's reply as the
// envelope the page's transport reads ({"ok":true,"value":…} or {"ok":false,"error":"…"}).
// `args` is the argument object (null for none; a discarded value for text that was not JSON).
// Runs on the calling thread.
std::string answer(Core& core, std::string_view name, const Json& args);

// Runs the call as a task on the core's pool and hands the envelope to `done` on the worker
// thread; an unknown name is answered at once on the caller's thread. The arguments arrive
// parsed and are never turned back into text on the way.
void answer_later(Core& core, std::string name, Json args, std::function<void(std::string envelope)> done);

}  // namespace quiren
