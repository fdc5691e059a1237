#include "commands/app_state.h"

#include "config/store.h"
#include "platform/folders.h"
#include "util/fs.h"

namespace quiren {

std::unique_ptr<AppState> load_app_state() {
  auto state = std::make_unique<AppState>();
  // Temporaries of saves that a crash cut short; other folders are cleared as they are saved to.
  fs::remove_stale_temp_files(folders::app_config_dir());
  state->meta_store.with(
      [](QuirenMetaStore& store) { store = QuirenMetaStore::load(QuirenMetaStore::default_file()); });
  state->config.with([](StoredConfig& c) { c = load_stored_config(); });
  return state;
}

void start_workspace_watching(AppState& state) {
  if (!state.events) return;
  std::vector<std::string> folders;
  state.config.with([&](const StoredConfig& c) {
    for (const auto& d : c.config.directories) folders.push_back(d.path);
  });
  state.watch.start(*state.events, folders);
}

}  // namespace quiren
