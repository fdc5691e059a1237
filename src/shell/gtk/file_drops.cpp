// Files dropped onto the window reach the page as "quiren:drop" with their paths. WebKit keeps its
// own drag handling (the page still sees its drag events); we only read the dropped URI list as
// it passes. WebKit's fallback of loading a dropped file as a page never happens: the navigation
// lock refuses everything outside the app scheme.
#include <string>

#include "shell/common/local_files.h"
#include "shell/gtk/desktop_host.h"
#include "util/json_out.h"

namespace quiren::gtk {

namespace {

// WebKit asks for the drag's data while the pointer moves, before the drop, and may not ask
// again at the drop; so the last URI list is kept per drag and sent when the drop comes. The
// drag is held by reference, so a later drag can never be mistaken for it.
struct DropState {
  DesktopHost* host = nullptr;
  GdkDragContext* drag = nullptr;  // the drag `uri_list` belongs to (owned reference)
  std::string uri_list;
  bool have_list = false;
  GdkDragContext* dropped = nullptr;  // a drop whose list has not arrived yet (owned reference)

  ~DropState() {
    if (drag) g_object_unref(drag);
    if (dropped) g_object_unref(dropped);
  }
};

void hold(GdkDragContext*& slot, GdkDragContext* context) {
  if (slot == context) return;
  if (slot) g_object_unref(slot);
  slot = context ? GDK_DRAG_CONTEXT(g_object_ref(context)) : nullptr;
}

void send_paths(DropState& state) {
  auto paths = paths_from_uri_list(state.uri_list);
  hold(state.dropped, nullptr);
  state.have_list = false;
  state.uri_list.clear();
  if (paths.empty()) return;  // a link or text dragged out of the page: not a file drop
  Json payload = {{"paths", paths}};
  push_event_to_page(*state.host, "quiren:drop", payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                      gpointer user) {
  auto& state = *static_cast<DropState*>(user);
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
  const guchar* bytes = gtk_selection_data_get_data(data);
  gint length = gtk_selection_data_get_length(data);
  hold(state.drag, context);
  state.uri_list.assign(bytes && length > 0 ? reinterpret_cast<const char*>(bytes) : "",
                        bytes && length > 0 ? static_cast<std::size_t>(length) : 0);
  state.have_list = true;
  if (state.dropped == context) send_paths(state);
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer user) {
  auto& state = *static_cast<DropState*>(user);
  if (state.have_list && state.drag == context)
    send_paths(state);
  else
    hold(state.dropped, context);
  return FALSE;  // WebKit finishes the drop as usual
}

}  // namespace

void accept_file_drops(DesktopHost& host, WebKitWebView* page_view) {
  auto* state = new DropState;
  state->host = &host;
  GObject* view = G_OBJECT(page_view);
  g_object_set_data_full(view, "quiren-file-drops", state, [](gpointer p) { delete static_cast<DropState*>(p); });
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
}

}  // namespace quiren::gtk
