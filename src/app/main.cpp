// quiren: the desktop application. One GTK window with the page in a WebKit web view; the page
// reaches the core only through the command bridge.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "app/identity.h"
#include "app/startup.h"
#include "bridge/window_state.h"
#include "shell/gtk/desktop_host.h"
#include "shell/gtk/page_events.h"
#include "shell/gtk/window_state_keeper.h"

namespace {

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* host = static_cast<quiren::gtk::DesktopHost*>(data);
  auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && (event->keyval == GDK_KEY_I || event->keyval == GDK_KEY_i)) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(host->view);
    if (webkit_web_inspector_get_web_view(inspector))
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const double started_at = static_cast<double>(g_get_monotonic_time()) / 1000.0;
  using namespace quiren;

  // Command table, configuration (and with it the watch list), registry and library: all
  // complete before the window exists, so no command ever sees them half-built.
  auto core = start_core();

  g_set_prgname("quiren");
  g_set_application_name(identity::kProductName);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "Failed to start the window: no display available (try quiren-web)\n");
    return 1;
  }

  gtk::DesktopHost host(*core);
  gtk::PageEvents events(host);
  start_workspace_watching(*core, events);

  host.context = gtk::create_web_context();
  host.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(host.window, identity::kProductName);
  gtk_window_set_default_size(host.window, identity::kInitialWidth, identity::kInitialHeight);
  host.window_state = std::make_unique<gtk::WindowStateKeeper>(host.window, identity::kMainWindowLabel,
                                                               window_state_path());
  host.window_state->restore_before_show();

  host.view = gtk::create_page_view(host);
  if (!host.view) {
    std::fprintf(stderr, "Failed to create the web view\n");
    return 1;
  }
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
  g_signal_connect(host.window, "key-press-event", G_CALLBACK(on_key_press), &host);
  g_signal_connect(host.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(host.view, "quiren://app/index.html");
  gtk_widget_show_all(GTK_WIDGET(host.window));
  host.window_state->restore_after_show();
  gtk_widget_grab_focus(GTK_WIDGET(host.view));

  gtk::maybe_report_first_paint(host);
#ifdef QUIREN_TEST_HOOKS
  gtk::maybe_start_smoke_test(host, started_at);
#else
  (void)started_at;
#endif

  gtk_main();

  // Everything lasting was saved when it changed; commands still running end with us.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}
