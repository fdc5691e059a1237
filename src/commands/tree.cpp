#include "documents/tree.h"

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "util/fs.h"

namespace quiren {

void register_tree_commands(CommandTable& table) {
  table.add("scan_directory", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.string("path");
    // The lock is held for the whole scan, so a settings update waits for a running scan.
    auto nodes = state.config.with([&](const StoredConfig& stored) {
      try {
        return scan_tree(state.registry, path, format_filter(stored.config, path));
      } catch (const fs::IoError& e) {
        throw CommandError(e.what());
      }
    });
    return Reply::written([&](std::string& out) { append_tree_json(out, nodes); });
  });
}

}  // namespace quiren
