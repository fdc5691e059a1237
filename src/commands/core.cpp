#include "commands/core.h"

#include "commands/all_commands.h"

namespace quiren {

std::unique_ptr<Core> start_core() {
  auto core = std::make_unique<Core>();
  core->table = build_command_table();
  core->state = load_app_state();
  return core;
}

void start_workspace_watching(Core& core, EventSink& events) {
  // Events reach the page through whichever sink the host installed; the watcher then follows
  // the workspace as settings change.
  core.state->events = &events;
  start_workspace_watching(*core.state);
}

}  // namespace quiren
