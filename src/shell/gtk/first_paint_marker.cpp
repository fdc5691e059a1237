// For the start-up benchmark: with QUIREN_BENCH_FIRST_PAINT set, print "quiren-first-paint" once
// the page has loaded and drawn two animation frames, then close. The benchmark's reference
// browser runs the same two-frame probe on the same page, so both sides measure alike. It
// changes nothing the user sees and writes nothing.
//
// With QUIREN_BENCH_FIRST_PAINT=useful the line waits for the first screen a returning reader can
// use: the loading screen gone, the workspace tree listed and the document named by
// QUIREN_BENCH_USEFUL_NAME drawn in the sheet (its footer names it and its Markdown has content).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/gtk/desktop_host.h"
#include "util/json_out.h"

namespace quiren::gtk {

namespace {

void on_painted(GObject* view, GAsyncResult* result, gpointer data) {
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value) g_object_unref(value);
  std::printf("quiren-first-paint\n");
  std::fflush(stdout);
  gtk_widget_destroy(GTK_WIDGET(static_cast<DesktopHost*>(data)->window));
}

constexpr const char* kTwoFrames =
    "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;";

// Polls once a frame; gives up (and still reports) after a minute so the benchmark never hangs.
std::string useful_screen_probe(const char* name) {
  return "const want = " + json_out::quoted(name) +
         ";\n"
         "const ready = () => !document.querySelector('.loading-screen') &&\n"
         "  document.querySelector('.file-tree .tree-row') &&\n"
         "  document.querySelector('.breadcrumbs .crumb.last')?.textContent?.trim() === want &&\n"
         "  document.querySelector('.content-sheet .markdown-content > *');\n"
         "const start = performance.now();\n"
         "while (!ready() && performance.now() - start < 60000)\n"
         "  await new Promise((r) => requestAnimationFrame(r));\n"
         "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));\n"
         "return 1;";
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), data);
  const char* mode = std::getenv("QUIREN_BENCH_FIRST_PAINT");
  const char* name = std::getenv("QUIREN_BENCH_USEFUL_NAME");
  const std::string body =
      mode && std::strcmp(mode, "useful") == 0 && name ? useful_screen_probe(name) : std::string(kTwoFrames);
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, on_painted,
                                                 data);
}

}  // namespace

void maybe_report_first_paint(DesktopHost& host) {
  const char* on = std::getenv("QUIREN_BENCH_FIRST_PAINT");
  if (!on || !*on) return;
  g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), &host);
}

}  // namespace quiren::gtk
