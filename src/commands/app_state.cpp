#include "commands/app_state.h"

namespace quiren {

std::unique_ptr<AppState> load_app_state() {
  auto state = std::make_unique<AppState>();
  return state;
}

}  // namespace quiren
