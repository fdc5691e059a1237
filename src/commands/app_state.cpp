#include "commands/app_state.h"

namespace quiren {

std::unique_ptr<AppState> load_app_state() {
  auto state = std::make_unique<AppState>();
  state->meta_store.with([](QuirenMetaStore& store) { store = QuirenMetaStore::load(QuirenMetaStore::default_file()); });
  return state;
}

}  // namespace quiren
