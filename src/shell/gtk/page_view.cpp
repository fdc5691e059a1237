// The web view that hosts the page, locked to the app's own scheme.
#include <cstdio>
#include <string>

#include "shell/common/page_policy.h"
#include "shell/gtk/desktop_host.h"
#include "shell/gtk/native_dialogs.h"
#include "util/identity.h"

namespace quiren::gtk {

WebKitWebContext* create_web_context() {
  // The page's local storage and caches live in folders of our own, so they survive restarts
  // and never mix with another WebKit program's.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), identity::kFolderName, nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identity::kFolderName, nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the data manager, so ours is dropped here.
  g_object_unref(data);
  // This model turns the resource cache off, which saves memory in a view that loads only the
  // app's own pages.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The scheme belongs to the context, so it is registered before a view made from this context
  // loads its first app address.
  register_app_scheme(context);
  return context;
}

namespace {

void open_in_browser(const std::string& uri) {
  // The link comes from page content, so a URI that is_external_uri rejects is dropped without a
  // message.
  if (!is_external_uri(uri)) return;
  GError* error = nullptr;
  // GIO hands the link to the desktop portal or the registered browser; no shell is involved.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::fprintf(stderr, "Failed to open %s: %s\n", uri.c_str(), error ? error->message : "unknown error");
    g_clear_error(&error);
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // A response decision is not a navigation decision, so the cast below would be wrong for it;
  // FALSE leaves it to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  // The type is tested as well as the address: an app page asked for in a new window fails this
  // test and is ignored below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(target)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Anything else never loads here. A link the user followed goes to the system browser.
  webkit_policy_decision_ignore(decision);
  // A navigation with neither a user gesture nor a clicked link, such as a redirect on a timer,
  // ends here without reaching the browser.
  if (webkit_navigation_action_is_user_gesture(action) ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
    open_in_browser(target);
  return TRUE;
}

// Shows the page's alert() and confirm() as native dialogs. TRUE tells WebKit the dialog is
// handled, while the answer follows later from the callback. Other kinds, such as prompt(), return
// FALSE and get WebKit's own dialog.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* host = static_cast<DesktopHost*>(data);
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  // The reference keeps the dialog open and valid after this handler returns. Without it WebKit
  // would close the dialog at once, so each callback must both close and unref it.
  webkit_script_dialog_ref(dialog);
  std::string text = webkit_script_dialog_get_message(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
    show_message(host->window, text, [dialog] {
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    });
  } else {
    show_confirm(host->window, text, [dialog](bool ok) {
      // The answer has to be set before the close, because closing is what sends it to the waiting
      // script.
      webkit_script_dialog_confirm_set_confirmed(dialog, ok);
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    });
  }
  return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* host = static_cast<DesktopHost*>(data);
  // GTK reports a double click as an extra event of another type. Only plain presses are kept,
  // with the button, screen position and time that "startDragging" later passes to the window
  // manager.
  if (event->type == GDK_BUTTON_PRESS) {
    host->last_press = {true, event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                        event->time};
  }
  return FALSE;  // the page still gets the click
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* host = static_cast<DesktopHost*>(data);
  // Runs for the first load and for every reload, so the bookkeeping of outside documents starts
  // again before the new page can ask for its own.
  if (event == WEBKIT_LOAD_STARTED) host->outside_opens.page_restarting();
  if (event == WEBKIT_LOAD_FINISHED) host->page_loaded = true;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "The page's web process ended (%s); reloading\n",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed");
  // The reload brings up a new web process and passes through on_load_changed again, so the page
  // starts as on a first load.
  webkit_web_view_reload(view);
}

}  // namespace

WebKitWebView* create_page_view(DesktopHost& host) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The bridge goes into the content manager before the view exists, so the first page loaded
  // already finds it.
  install_command_bridge(host, manager);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, TRUE);  // Ctrl+Shift+I
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
#ifdef QUIREN_TEST_HOOKS
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif

  // The context and the content manager can be set only at construction, hence g_object_new with
  // properties. The view takes its own references, and ours are released below.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.context, "settings", settings,
                                            "user-content-manager", manager, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);

  // The handlers are connected before the caller loads anything, so the first navigation is
  // already checked. They keep the address of host, which must outlive the view.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &host);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &host);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &host);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &host);
  accept_file_drops(host, view);
  // The new widget still has a floating reference, which the container it is added to takes over.
  return view;
}

}  // namespace quiren::gtk
