#include <stdexcept>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "platform/folders.h"
#include "platform/reveal.h"

namespace quiren {

void register_shell_commands(CommandTable& table) {
  table.add("reveal_in_finder", [](const Args& args, AppState&) -> Reply {
    std::string path = args.path("path");
    try {
      reveal_in_file_manager(path);
    } catch (const std::runtime_error& e) {
      throw CommandError(std::string("Failed to reveal in Explorer: ") + e.what());
    }
    return Reply::null();
  });
  // The reader's home folder, so the page can show paths under it as "~/…" the way a Linux
  // desktop does. Empty when the process has no home.
  table.add("get_home_dir", [](const Args&, AppState&) -> Reply {
    return Json{{"path", folders::home_dir().string()}};
  });
}

}  // namespace quiren
