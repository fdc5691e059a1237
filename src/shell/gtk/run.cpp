// The desktop application: one GTK window with the page in a WebKit web view; the page
// reaches the core only through the command bridge.
//
// The program is a single-instance GtkApplication: a second launch hands its document (or,
// without one, just the request to be shown) to the window that is already open and exits.
// Without a session bus GLib cannot find another instance and the program simply runs on its own.
#include "shell/gtk/run.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/core.h"
#include "documents/outside_paths.h"
#include "library/meta_store.h"
#include "shell/common/session_bus.h"
#include "shell/common/window_state.h"
#include "shell/gtk/desktop_host.h"
#include "shell/gtk/page_events.h"
#include "shell/gtk/window_state_keeper.h"
#include "util/identity.h"
#include "util/time.h"

namespace quiren::gtk {

namespace {

// What the running instance owns. Built in "startup", which GLib emits only in the instance
// that keeps running, so a launch that hands its files over loads nothing of its own.
struct Instance {
  double started_at = 0;
  int exit_status = 0;
  std::unique_ptr<Core> core;
  std::unique_ptr<DesktopHost> host;
  std::unique_ptr<PageEvents> events;
};

// The page names the open document in its title ("notes.md — Quiren"); the window shows the same,
// so the window list says what is open.
void on_page_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  const gchar* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(data), title && *title ? title : identity::kProductName);
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* host = static_cast<DesktopHost*>(data);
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

void on_startup(GApplication*, gpointer data) {
  auto* instance = static_cast<Instance*>(data);
  // Command table, configuration (and with it the watch list), registry and library: all
  // complete before the window exists, so no command ever sees them half-built.
  instance->core = start_core();
  instance->host = std::make_unique<DesktopHost>(*instance->core);
  instance->events = std::make_unique<PageEvents>(*instance->host);
  start_workspace_watching(*instance->core, *instance->events);
}

// The one main window, created the first time the application is asked to show anything.
bool ensure_window(GApplication* app, Instance& instance) {
  DesktopHost& host = *instance.host;
  if (host.window) return host.view != nullptr;

  host.context = create_web_context();
  host.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(host.window, identity::kProductName);
  gtk_window_set_default_size(host.window, identity::kInitialWidth, identity::kInitialHeight);
  host.window_state = std::make_unique<WindowStateKeeper>(host.window, identity::kMainWindowLabel, window_state_path());
  host.window_state->restore_before_show();

  host.view = create_page_view(host);
  if (!host.view) {
    std::fprintf(stderr, "Failed to create the web view\n");
    instance.exit_status = 1;
    g_application_quit(app);
    return false;
  }
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
  g_signal_connect(host.window, "key-press-event", G_CALLBACK(on_key_press), &host);
  g_signal_connect(host.view, "notify::title", G_CALLBACK(on_page_title), host.window);
  // The application lives as long as its window: closing it ends the program.
  gtk_window_set_application(host.window, GTK_APPLICATION(app));

  webkit_web_view_load_uri(host.view, "quiren://app/index.html");
  gtk_widget_show_all(GTK_WIDGET(host.window));
  host.window_state->restore_after_show();
  gtk_widget_grab_focus(GTK_WIDGET(host.view));

  maybe_report_first_paint(host);
#ifdef QUIREN_TEST_HOOKS
  maybe_start_smoke_test(host, instance.started_at);
  maybe_report_drawn(host);
#endif
  return true;
}

void on_activate(GApplication* app, gpointer data) {
  auto* instance = static_cast<Instance*>(data);
  if (ensure_window(app, *instance)) gtk_window_present(instance->host->window);
}

// Files from our own command line, from a second launch, or from another program on the session
// bus. The launcher has checked them already, but whatever arrives here is checked again: the
// file may be gone by now, and other programs may call us too.
//
// Of several files the first readable one is shown and the others join the library's recent
// documents (recorded before the shown one is opened, so the shown one ends up most recent).
void on_open(GApplication* app, GFile** files, gint count, const gchar*, gpointer data) {
  auto* instance = static_cast<Instance*>(data);
  if (!ensure_window(app, *instance)) return;
  DesktopHost& host = *instance->host;
  std::vector<std::string> accepted;
  for (gint i = 0; i < count; ++i) {
    gchar* local = g_file_get_path(files[i]);
    if (!local) {
      gchar* uri = g_file_get_uri(files[i]);
      std::fprintf(stderr, "%s\n", open_failure_line(uri ? uri : "?", "not a local file").c_str());
      g_free(uri);
      continue;
    }
    std::string given = local;
    g_free(local);
    OutsidePath checked = check_outside_path(host.core.state->registry, given, "/");
    if (checked.accepted())
      accepted.push_back(checked.path);
    else
      std::fprintf(stderr, "%s\n", open_failure_line(given, checked.problem).c_str());
  }
  if (accepted.empty()) {
    // Nothing readable: the window still comes forward, as for a launch without files.
    gtk_window_present(host.window);
    return;
  }
  if (accepted.size() > 1) {
    host.core.state->meta_store.with([&](QuirenMetaStore& store) {
      for (auto it = accepted.rbegin(); it + 1 != accepted.rend(); ++it) store.record_open(*it, time::now_rfc3339());
      store.save();
    });
  }
  open_from_outside(host, accepted.front());
}

// Without a session bus the program runs on its own, but GLib looks for one again at every D-Bus
// lookup (the single-instance check, GTK's start-up, WebKit's and its helper processes' own), each
// time spawning a search for dbus-launch: 20-30 ms of start-up under Xvfb. Where no bus can be
// found at all, saying so once in the environment makes those lookups fail at once; the helpers
// and programs started from here inherit it and would find no bus either. Runs before GTK and
// WebKit start anything that reads the environment (only the allocator's housekeeping thread is up).
void skip_session_bus_search_when_there_is_none() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* path = g_getenv("PATH");
  SessionBusPlaces places{address ? std::optional<std::string>(address) : std::nullopt, g_get_user_runtime_dir(),
                          path ? path : ""};
  if (session_bus_out_of_reach(places)) g_setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBusAddress, TRUE);
}

std::filesystem::path working_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path("/") : cwd;
}

}  // namespace

int run(int argc, char** argv) {
  // Never destroyed: commands may still be running on the pool when the window closes, and the
  // caller ends the process without unwinding (everything lasting was saved when it changed).
  Instance& instance = *new Instance;
  instance.started_at = static_cast<double>(g_get_monotonic_time()) / 1000.0;

  g_set_prgname("quiren");
  g_set_application_name(identity::kProductName);
  skip_session_bus_search_when_there_is_none();
  // GTK takes its own options (--display and the like) out of argv; what is left are files.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "Failed to start the window: no display available (try quiren-web)\n");
    return 1;
  }

  // The files are checked here, in the process the user started, so a path that cannot be
  // opened is reported on this terminal even when another instance will show the document.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  LaunchDocuments choice = choose_launch_documents(FormatRegistry(), arguments, working_folder());
  for (const std::string& line : choice.problems) std::fprintf(stderr, "%s\n", line.c_str());
  // One window shows one document: say where the others went.
  for (std::size_t i = 1; i < choice.documents.size(); ++i)
    std::fprintf(stderr, "Added to Recently Read: %s\n", choice.documents[i].c_str());

  GtkApplication* app = gtk_application_new(identity::kIdentifier, G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), &instance);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &instance);
  g_signal_connect(app, "open", G_CALLBACK(on_open), &instance);

  // GLib sends the document to whichever instance runs (as a file, never as a string anything
  // parses) or activates it when there is none to show. The checked path is absolute, so it can
  // never be taken for an option.
  std::vector<char*> forwarded{argv[0]};
  for (std::string& document : choice.documents) forwarded.push_back(document.data());
  forwarded.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(app), static_cast<int>(forwarded.size()) - 1, forwarded.data());
  if (status == 0) status = instance.exit_status;
  return status;
}

}  // namespace quiren::gtk
