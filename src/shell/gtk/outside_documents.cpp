// Documents asked for from outside reach the page either when its start-up asks for them (the
// "takeOpenRequest" shell operation) or, once it has, as a pushed "open-request" event. The path
// travels as JSON data only; nothing is ever built into a script from it.
#include "shell/gtk/desktop_host.h"
#include "util/json_out.h"

namespace quiren::gtk {

void open_from_outside(DesktopHost& host, const std::string& path) {
  if (auto now = host.outside_opens.request(path))
    push_event_to_page(host, "open-request", json_out::compact(Json{{"path", *now}}));
  if (host.window) gtk_window_present(host.window);
}

}  // namespace quiren::gtk
