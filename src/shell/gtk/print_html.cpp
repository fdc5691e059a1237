// Printing an exported page. The document's HTML is the user's own file rendered to HTML, so
// it must never run as script next to the command bridge: it is shown in a separate web view
// with scripts switched off and no bridge, off screen, and handed to the print dialog.
#include <memory>

#include "shell/common/page_policy.h"
#include "shell/gtk/desktop_host.h"

namespace quiren::gtk {

namespace {

// One print from load to answer. The job lives on the heap and belongs to its offscreen window:
// finish() answers the caller and schedules the window's destruction, and the window's "destroy"
// signal deletes the job.
struct PrintJob {
  DesktopHost* host = nullptr;
  GtkWidget* offscreen = nullptr;
  WebKitWebView* view = nullptr;
  WebKitPrintOperation* op = nullptr;
  std::function<void(bool, std::string)> done;
  bool started = false;
  bool answered = false;
  bool initial_load_seen = false;

  ~PrintJob() {
    if (op) {
      // Something else may still hold the operation, so its handlers are cut off first; a late
      // signal would otherwise reach a deleted job.
      g_signal_handlers_disconnect_by_data(op, this);
      g_object_unref(op);
    }
  }

  void finish(bool ok, std::string out) {
    // The first answer wins. WebKit emits "finished" after "failed" as well, so a failed print
    // replies false and the true that follows is discarded.
    if (!answered) {
      answered = true;
      done(ok, std::move(out));
    }
    // Tear down from an idle callback: we may be inside one of the view's own signals.
    GtkWidget* w = offscreen;
    // Cleared so that a second finish() finds no window and does not queue a second destroy for
    // the same widget.
    offscreen = nullptr;
    if (w)
      g_idle_add(
          [](gpointer p) {
            gtk_widget_destroy(GTK_WIDGET(p));
            return G_SOURCE_REMOVE;
          },
          w);
  }
};

// Lets the view load the document it was given and leaves other navigations to
// print_view_allows_navigation. Requests for new windows are always ignored, and a missing URI is
// judged as an empty string.
gboolean refuse_navigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (print_view_allows_navigation(job->initial_load_seen, uri ? uri : "")) {
      // Set only once a navigation has been let through, so the policy can tell the document's own
      // load from whatever follows it.
      job->initial_load_seen = true;
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_print_finished(WebKitPrintOperation*, gpointer data) {
  static_cast<PrintJob*>(data)->finish(true, "null");
}

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<PrintJob*>(data)->finish(false, std::string("Failed to print: ") + (error ? error->message : "unknown"));
}

void on_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  // A later finished load must not open a second print dialog or overwrite the operation held by
  // the job.
  if (event != WEBKIT_LOAD_FINISHED || job->started) return;
  job->started = true;
  WebKitPrintOperation* op = job->op = webkit_print_operation_new(view);
  // Connected before the dialog runs, so an early result is not missed.
  g_signal_connect(op, "failed", G_CALLBACK(on_print_failed), job);
  g_signal_connect(op, "finished", G_CALLBACK(on_print_finished), job);
  // A cancelled dialog starts no print and brings no "finished" signal, so it is answered here, as
  // a success with null. Otherwise the two handlers above answer when printing ends.
  if (webkit_print_operation_run_dialog(op, job->host->window) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    job->finish(true, "null");
  }
}

}  // namespace

void print_html(DesktopHost& host, const std::string& html, std::function<void(bool, std::string)> done) {
  auto* job = new PrintJob;
  job->host = &host;
  job->done = std::move(done);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, FALSE);
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  job->view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.context, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(job->view, "decide-policy", G_CALLBACK(refuse_navigation), job);
  g_signal_connect(job->view, "load-changed", G_CALLBACK(on_loaded), job);

  job->offscreen = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(job->offscreen), 800, 1000);
  gtk_container_add(GTK_CONTAINER(job->offscreen), GTK_WIDGET(job->view));
  g_signal_connect_swapped(job->offscreen, "destroy", G_CALLBACK(+[](gpointer p) { delete static_cast<PrintJob*>(p); }),
                           job);
  gtk_widget_show_all(job->offscreen);
  // With about:blank as the base address, relative links and images in the document have no folder
  // or site to resolve against.
  webkit_web_view_load_html(job->view, html.c_str(), "about:blank");
}

}  // namespace quiren::gtk
