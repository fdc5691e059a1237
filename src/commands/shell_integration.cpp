#include <stdexcept>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "platform/reveal.h"

namespace quiren {

void register_shell_commands(CommandTable& table) {
  table.add("reveal_in_finder", [](const Args& args, AppState&) -> Reply {
    std::string path = args.string("path");
    try {
      reveal_in_file_manager(path);
    } catch (const std::runtime_error& e) {
      throw CommandError(std::string("Failed to reveal in Explorer: ") + e.what());
    }
    return Reply::null();
  });
}

}  // namespace quiren
