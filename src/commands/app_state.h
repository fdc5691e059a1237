#pragma once
#include <memory>

#include "bridge/event_sink.h"
#include "bridge/guarded.h"
#include "formats/registry.h"
#include "library/meta_store.h"

namespace quiren {

// The shared state every command may use. Created once at start-up, before any command runs,
// and alive until the process ends.
struct AppState {
  // Read-only after start-up: no lock.
  FormatRegistry registry;

  // The library (metadata.json), one lock for the whole store.
  Guarded<QuirenMetaStore> meta_store;

  // Where pushed events go (the host's own sink); may be null when nothing listens.
  EventSink* events = nullptr;
};

// Builds the shared state the way the application starts: registry, stored configuration and
// library loaded from the user's configuration folder.
std::unique_ptr<AppState> load_app_state();

}  // namespace quiren
