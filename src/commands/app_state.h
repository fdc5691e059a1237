#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "bridge/guarded.h"
#include "config/store.h"
#include "formats/registry.h"
#include "library/meta_store.h"
#include "platform/event_sink.h"
#include "platform/watcher_workspace.h"

namespace quiren {

// Effects on the calling window that a desktop host may offer (translucency behind the page).
// Hosts without a window, or without such effects, leave AppState::window_effects null.
class WindowEffects {
 public:
  virtual ~WindowEffects() = default;
  virtual void set_vibrancy(bool enabled) = 0;
};

// The shared state every command may use. Created once at start-up, before any command runs,
// and alive until the process ends.
struct AppState {
  // Read-only after start-up: no lock.
  FormatRegistry registry;

  // The library (metadata.json), one lock for the whole store.
  Guarded<QuirenMetaStore> meta_store;

  // Where pushed events go (the host's own sink); may be null when nothing listens.
  EventSink* events = nullptr;

  // The settings, behind one exclusive lock, with what start-up found in config.json.
  Guarded<StoredConfig> config;

  // The calling window's effects; null where there is no window (quiren-cmd).
  WindowEffects* window_effects = nullptr;

  // Watching of the workspace folders; inert until a host starts it.
  WorkspaceWatch watch;

  // Counts workspace searches: a search stops as soon as a newer one has started.
  std::atomic<std::uint64_t> search_generation{0};

  // Held while themes.json is written, so saves land one after another.
  Guarded<int> custom_themes_file{0};
};

// Builds the shared state the way the application starts: registry, stored configuration and
// library loaded from the user's configuration folder.
std::unique_ptr<AppState> load_app_state();

// The hosts' set-up step: starts watching the configured folders, pushing "file_event" to
// state.events (which must be set), and keeps following the workspace from then on.
void start_workspace_watching(AppState& state);

}  // namespace quiren
