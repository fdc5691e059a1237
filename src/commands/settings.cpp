#include "commands/all_commands.h"
#include "commands/app_state.h"

namespace quiren {

void register_settings_commands(CommandTable& table) {
  table.add("list_formats", [](const Args&, AppState& state) -> Reply { return state.registry.infos(); });
}

}  // namespace quiren
