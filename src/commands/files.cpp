#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "documents/open.h"
#include "documents/welcome.h"

namespace quiren {

void register_file_commands(CommandTable& table) {
  table.add("open_file", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.string("path");
    return into_json(open_document(state.registry, path));
  });
  table.add("open_welcome", [](const Args&, AppState& state) -> Reply { return open_welcome(state.registry); });
}

}  // namespace quiren
