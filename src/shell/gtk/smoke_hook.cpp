// Test builds only. With QUIREN_SMOKE_DIR set, the real window checks itself once the page has
// loaded: command round trips through the bridge, a malformed message, a pushed event, and
// optionally the onboarding resize; then it saves a snapshot and a report there and closes.
#ifdef QUIREN_TEST_HOOKS

#include <cairo.h>
#include <jsc/jsc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "shell/gtk/desktop_host.h"
#include "shell/gtk/window_state_keeper.h"
#include "util/fs.h"

namespace quiren::gtk {

namespace {

// One Smoke travels as the user data of each callback: load, paint, probe, event check, snapshot,
// finish. Each step starts the next from its own completion, and a step that gets no result from
// the probe, the event check or the snapshot jumps straight to finish(). The object has to outlive
// finish(), because the 150-second timer keeps the same pointer.
struct Smoke {
  DesktopHost* host = nullptr;
  std::filesystem::path dir;
  double started_at = 0;
  // Zero means the load has not finished yet; on_load_changed relies on this to start the chain
  // once.
  double loaded_at = 0;
  double painted_at = 0;
  // JSON text, empty until the probe answers; on_events_checked then rewrites it with the events
  // and timings added.
  std::string page_report;
  bool resize = false;
  bool finished = false;
};

// Monotonic microseconds turned into milliseconds, the same clock and unit run() uses for
// started_at, so the two can be subtracted: 2,500,000 becomes 2500.0.
double now_ms() {
  return static_cast<double>(g_get_monotonic_time()) / 1000.0;
}

// Runs in the page. Every call goes through the same message handler the page's transport uses.
constexpr const char* kProbe = R"JS(
const post = (m) => window.webkit.messageHandlers.quiren.postMessage(typeof m === "string" ? m : JSON.stringify(m));
// A command's envelope comes back as its JSON text, as the page's transport reads it.
const invoke = async (m) => JSON.parse(await post(m));
window.__smokeEvents = [];
window.addEventListener("quiren:file_event", (e) => window.__smokeEvents.push(e.detail));
const settings = await invoke({ invoke: "get_settings" });
const formats = await invoke({ invoke: "list_formats" });
const unknown = await invoke({ invoke: "no_such_command" });
const refused = [];
for (const bad of ["not json", "[]", JSON.stringify({ args: {} }), JSON.stringify({ shell: "readFile", args: {} }),
                   JSON.stringify({ shell: "writeTextFile", args: { path: "/tmp/quiren-smoke-denied", text: "x" } })]) {
  try { await post(bad); refused.push(null); } catch (e) { refused.push(String(e && e.message)); }
}
const initial_size = await post({ shell: "innerSize" });
let size = initial_size;
if (resize) {
  await post({ shell: "setSize", args: { width: 1200, height: 800 } });
  await post({ shell: "center" });
  await new Promise((r) => setTimeout(r, 600));
  size = await post({ shell: "innerSize" });
}
const app = document.getElementById("app");
return JSON.stringify({
  title: document.title,
  location: location.href,
  app_children: app ? app.childElementCount : -1,
  body_text: (document.body.innerText || "").slice(0, 200),
  settings, formats_ok: formats.ok, formats_count: Array.isArray(formats.value) ? formats.value.length : -1,
  unknown, refused, initial_size, size,
  transport: window.__quirenTransport || null,
  scale: await post({ shell: "scaleFactor" }),
});
)JS";

void finish(Smoke* smoke, const std::string& error);

void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  auto* smoke = static_cast<Smoke*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!surface) {
    // The message is copied into the string before the error that owns it is cleared.
    finish(smoke, std::string("snapshot failed: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    return;
  }
  cairo_surface_write_to_png(surface, (smoke->dir / "snapshot.png").c_str());
  cairo_surface_destroy(surface);
  finish(smoke, "");
}

void on_events_checked(GObject* view, GAsyncResult* result, gpointer data) {
  auto* smoke = static_cast<Smoke*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    finish(smoke, std::string("event check failed: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    return;
  }
  gchar* events = jsc_value_to_string(value);
  g_object_unref(value);
  Json report = Json::parse(smoke->page_report, nullptr, false);
  // The page answers with JSON text, so it is parsed here to nest as an array in the report
  // instead of a quoted string.
  report["events"] = Json::parse(events ? events : "null", nullptr, false);
  g_free(events);
  // Both are counted from process start: started at 1000, loaded at 1450 and painted at 1490 give
  // 450 and 490.
  report["startup_ms"] = {{"loaded", smoke->loaded_at - smoke->started_at},
                          {"painted", smoke->painted_at - smoke->started_at}};
  smoke->page_report = report.dump();
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_snapshot, smoke);
}

void on_probe_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* smoke = static_cast<Smoke*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    finish(smoke, std::string("probe failed: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    return;
  }
  // The probe returns the result of JSON.stringify, so converting the value to a string yields the
  // report text itself.
  gchar* text = jsc_value_to_string(value);
  smoke->page_report = text ? text : "{}";
  g_free(text);
  g_object_unref(value);
  // An event pushed from another thread, as the watcher does, must reach the page's listeners.
  Json event = {{"kind", "Created"}, {"path", "/smoke/événement.md"}};
  // The event is captured by copy because this function returns without waiting for the detached
  // thread.
  std::thread([smoke, event] {
    if (smoke->host->core.state->events) smoke->host->core.state->events->emit("file_event", event);
  }).detach();
  // A timer instead of a sleep: the main loop has to keep running during these 300 ms, since it is
  // what carries the event into the page.
  g_timeout_add(
      300,
      [](gpointer data) -> gboolean {
        auto* smoke = static_cast<Smoke*>(data);
        // The probe stored the array on window, so it is still reachable here after the probe's
        // own function has returned.
        webkit_web_view_evaluate_javascript(smoke->host->view, "JSON.stringify(window.__smokeEvents)", -1, nullptr,
                                            nullptr, nullptr, on_events_checked, smoke);
        return G_SOURCE_REMOVE;
      },
      smoke);
}

// The first frame after the load has been drawn once two animation frames have passed.
void on_painted(GObject* view, GAsyncResult* result, gpointer data) {
  auto* smoke = static_cast<Smoke*>(data);
  // Taken before the probe starts, so the probe's round trips do not count as start-up time.
  smoke->painted_at = now_ms();
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value) g_object_unref(value);
  // The text runs as the body of an async function, which lets the probe use await and return. The
  // flag goes in front as a constant, for example "const resize = true;".
  std::string body = std::string("const resize = ") + (smoke->resize ? "true" : "false") + ";\n" + kProbe;
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_probe_done, smoke);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* smoke = static_cast<Smoke*>(data);
  // A later load in the same view finds loaded_at set and does not start a second chain.
  if (event != WEBKIT_LOAD_FINISHED || smoke->loaded_at > 0) return;
  smoke->loaded_at = now_ms();
  webkit_web_view_call_async_javascript_function(
      view, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;", -1, nullptr,
      nullptr, nullptr, nullptr, on_painted, smoke);
}

// Reached on success, on a failed step or from the timeout; the first call wins, so a late one
// neither rewrites the report nor touches the destroyed window.
void finish(Smoke* smoke, const std::string& error) {
  if (smoke->finished) return;
  smoke->finished = true;
  Json report = Json::parse(smoke->page_report.empty() ? "{}" : smoke->page_report, nullptr, false);
  // Text that does not parse, or parses to something other than an object, is replaced by an empty
  // object so that the error key can still be added.
  if (!report.is_object()) report = Json::object();
  if (!error.empty()) report["error"] = error;
  try {
    fs::write_file(smoke->dir / "report.json", report.dump(2));
  } catch (const std::exception& e) {
    // A failed write is reported but does not stop the close below, so the run still ends.
    std::fprintf(stderr, "smoke: cannot write report: %s\n", e.what());
  }
  std::printf("smoke: %s\n", error.empty() ? "done" : error.c_str());
  // Has to come before the destroy, while the window still exists; destroying it ends the
  // application.
  smoke->host->window_state->save_now();
  gtk_widget_destroy(GTK_WIDGET(smoke->host->window));
}

}  // namespace

// Needs the view and the window state keeper in place. The load has been requested by then, but
// its finish arrives through the main loop, so connecting here is early enough.
void maybe_start_smoke_test(DesktopHost& host, double started_at) {
  const char* dir = std::getenv("QUIREN_SMOKE_DIR");
  if (!dir || !*dir) return;
  auto* smoke = new Smoke;
  smoke->host = &host;
  smoke->dir = dir;
  smoke->started_at = started_at;
  const char* resize = std::getenv("QUIREN_SMOKE_RESIZE");
  // Looks at the first character alone: "1" and "10" turn the resize on, "0" and "true" do not.
  smoke->resize = resize && *resize == '1';
  g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), smoke);
  // A page that never loads must not hang the test run.
  g_timeout_add_seconds(
      150,
      [](gpointer data) -> gboolean {
        // The timer is not cancelled when the run succeeds; the finished flag turns a late firing
        // into a no-op.
        finish(static_cast<Smoke*>(data), "timed out waiting for the page");
        return G_SOURCE_REMOVE;
      },
      smoke);
}

}  // namespace quiren::gtk

#endif
