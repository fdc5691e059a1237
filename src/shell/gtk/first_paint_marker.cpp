// For the start-up benchmark: with QUIREN_BENCH_FIRST_PAINT set, print "quiren-first-paint" once
// the page has loaded and drawn two animation frames, then close. The benchmark's reference
// browser runs the same two-frame probe on the same page, so both sides measure alike. It
// changes nothing the user sees and writes nothing.
#include <cstdio>
#include <cstdlib>

#include "shell/gtk/desktop_host.h"

namespace quiren::gtk {

namespace {

void on_painted(GObject* view, GAsyncResult* result, gpointer data) {
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value) g_object_unref(value);
  std::printf("quiren-first-paint\n");
  std::fflush(stdout);
  gtk_widget_destroy(GTK_WIDGET(static_cast<DesktopHost*>(data)->window));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), data);
  webkit_web_view_call_async_javascript_function(
      view, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;", -1, nullptr,
      nullptr, nullptr, nullptr, on_painted, data);
}

}  // namespace

void maybe_report_first_paint(DesktopHost& host) {
  const char* on = std::getenv("QUIREN_BENCH_FIRST_PAINT");
  if (!on || !*on) return;
  g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), &host);
}

}  // namespace quiren::gtk
