#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "config/themes_store.h"

namespace quiren {

// The user's own themes, kept in themes.json beside the configuration so they outlive the page
// whichever host shows it (a web view's local storage may not, and the browser host's origin
// changes with every launch).
void register_theme_commands(CommandTable& table) {
  table.add("get_custom_themes", [](const Args&, AppState&) -> Reply { return Json(load_custom_themes()); });

  table.add("save_custom_themes", [](const Args& args, AppState& state) -> Reply {
    auto themes = args.record("themes", custom_themes_from_json);
    // One writer at a time, so the file always holds the list of the last call that wrote.
    state.custom_themes_file.with([&](int&) { save_custom_themes(themes); });
    return Reply::null();
  });
}

}  // namespace quiren
