#pragma once
#include <memory>

#include "bridge/command_table.h"
#include "bridge/task_pool.h"
#include "commands/app_state.h"
#include "platform/event_sink.h"

namespace quiren {

// What both hosts start from: the command table, the shared state (registry, configuration,
// library, all loaded before any window or server exists) and the pool commands run on.
struct Core {
  CommandTable table;
  std::unique_ptr<AppState> state;
  TaskPool pool;
};

// Builds the command table, then loads the shared state.
std::unique_ptr<Core> start_core();

// The hosts' set-up step: starts watching the workspace folders of the configuration as
// loaded, pushing "file_event" into `events`. A failure is one line on standard error and
// the program goes on without change events.
void start_workspace_watching(Core& core, EventSink& events);

}  // namespace quiren
