/*
 * Lists the registry's formats, reads and replaces the shared configuration, and switches window
 * vibrancy; an update goes to memory, then disk, then the folder watch, all under the
 * configuration lock.
 */
#include <optional>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "config/store.h"

namespace quiren {

void register_settings_commands(CommandTable& table) {
  table.add("list_formats", [](const Args&, AppState& state) -> Reply { return state.registry.infos(); });

  table.add("get_settings", [](const Args&, AppState& state) -> Reply {
    QuirenConfig copy = state.config.with([](const StoredConfig& c) { return c.config; });
    return Json(copy);
  });

  table.add("update_settings", [](const Args& args, AppState& state) -> Reply {
    // Decoded before the lock is taken, so a rejected record leaves the current settings
    // untouched.
    QuirenConfig next = args.record("newConfig", config_from_json);
    state.config.with([&](StoredConfig& current) {
      // Memory takes the new record whatever the save does; the write happens under the
      // lock so files land in the same order as the updates.
      current.config = std::move(next);
      // Holds a CommandError from the save until the watch follows the new folders, which memory
      // already has; the caller still gets the error.
      std::optional<std::string> failure;
      try {
        save_config(current);
      } catch (const CommandError& e) {
        failure = e.what();
      }
      std::vector<std::string> folders;
      for (const auto& d : current.config.directories) folders.push_back(d.path);
      state.watch.follow(folders);
      if (failure) throw CommandError(*failure);
    });
    return Reply::null();
  });

  table.add("set_vibrancy", [](const Args& args, AppState& state) -> Reply {
    bool enabled = args.boolean("enabled");
    // Without window effects the call changes nothing and still replies null.
    if (state.window_effects) state.window_effects->set_vibrancy(enabled);
    return Reply::null();
  });
}

}  // namespace quiren
