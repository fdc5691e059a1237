#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "commands/core.h"
#include "shell/common/outside_opens.h"
#include "shell/common/write_grant.h"

namespace quiren::gtk {

class WindowStateKeeper;

// Everything the desktop host owns. Lives from start-up to the end of the process, on the GTK
// main thread; other threads reach it only through run_on_main().
struct DesktopHost {
  explicit DesktopHost(Core& c);
  ~DesktopHost();

  Core& core;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  std::unique_ptr<WindowStateKeeper> window_state;
  WriteGrant write_grant;
  // The one folder just chosen in the folder dialog, which a package may be unpacked into once.
  WriteGrant folder_grant;
  OutsideOpens outside_opens;

  // The last mouse press on the page, which a window drag starts from.
  struct Press {
    bool valid = false;
    guint button = 0;
    gint root_x = 0;
    gint root_y = 0;
    guint32 time = 0;
  } last_press;

  bool page_loaded = false;
};

// Runs `fn` on the GTK main thread (queued; safe from any thread).
void run_on_main(std::function<void()> fn);

// The web context with our scheme, storage folders and security settings.
WebKitWebContext* create_web_context();
// Serves the embedded page under quiren://app/.
void register_app_scheme(WebKitWebContext* context);
// The page's web view: bridge, navigation lock, native alert/confirm, inspector key.
WebKitWebView* create_page_view(DesktopHost& host);
// Files dropped onto the view reach the page as "quiren:drop" with their paths.
void accept_file_drops(DesktopHost& host, WebKitWebView* view);
// The "quiren" script message handler with replies.
void install_command_bridge(DesktopHost& host, WebKitUserContentManager* manager);
// Answers one shell operation of the page; `reply` gets a JSON text or an error.
void run_shell_operation(DesktopHost& host, const std::string& op, const Json& args,
                         std::function<void(bool ok, std::string json_or_message)> reply);
// Shows a document asked for from outside (the command line, "Open With", a second launch):
// `path` has been checked already. The page gets it at its start-up or at once, and the window
// comes to the front (main thread only).
void open_from_outside(DesktopHost& host, const std::string& path);
// Pushes one event to every listener of the page (main thread only).
void push_event_to_page(DesktopHost& host, const std::string& name, const std::string& payload_json);
// Prints an HTML document in a web view of its own that runs no script.
void print_html(DesktopHost& host, const std::string& html, std::function<void(bool, std::string)> done);

// For the start-up benchmark (QUIREN_BENCH_FIRST_PAINT): a marker line at first paint, then exit.
void maybe_report_first_paint(DesktopHost& host);

#ifdef QUIREN_TEST_HOOKS
// Test builds only: drives the smoke test when QUIREN_SMOKE_DIR is set.
void maybe_start_smoke_test(DesktopHost& host, double started_at);
// Test builds only: writes QUIREN_DRAWN_FILE once a document has been drawn and the page rests.
void maybe_report_drawn(DesktopHost& host);
#endif

}  // namespace quiren::gtk
