// Test builds only. With QUIREN_DRAWN_FILE set, the host writes that file (the shown title, one
// line) once the page has drawn a document and come to rest: the main layout shows a sheet with
// content, the page's fonts have loaded and no transition is running. It keeps watching and
// writes the file again whenever a different document comes to rest, so tests and screenshot
// scripts can follow what the window shows without guessing with sleeps; it changes nothing the
// user sees.
#ifdef QUIREN_TEST_HOOKS

#include <jsc/jsc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/gtk/desktop_host.h"
#include "util/fs.h"

namespace quiren::gtk {

namespace {

// Answers the shown title when the page is at rest with a document drawn, else an empty string.
// Endless animations (a breathing glow) never finish, so only finite ones count.
constexpr const char* kProbe = R"JS(
(() => {
  const sheet = document.querySelector(".content-sheet");
  const title = document.querySelector(".title-text");
  if (!sheet || !title || !(sheet.innerText || "").trim()) return "";
  if (document.fonts && document.fonts.status !== "loaded") return "";
  const moving = document.getAnimations().some(
    (a) => a.playState === "running" && a.effect && a.effect.getTiming().iterations !== Infinity);
  return moving ? "" : (title.textContent || "").trim() || " ";
})()
)JS";

struct Marker {
  DesktopHost* host = nullptr;
  std::string file;
  int settled = 0;      // consecutive answers that said "at rest" with the same title
  std::string pending;  // the title of those answers
  std::string written;  // the title last written to the file
};

gboolean poll(gpointer data);

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* marker = static_cast<Marker*>(data);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  std::string title;
  if (value) {
    gchar* text = jsc_value_to_string(value);
    title = text ? text : "";
    g_free(text);
    g_object_unref(value);
  }
  if (title.empty() || title != marker->pending) {
    marker->settled = title.empty() ? 0 : 1;
    marker->pending = title;
  } else {
    ++marker->settled;
  }
  // Twice in a row, a frame apart at least: one quiet moment between two steps is not rest.
  if (marker->settled >= 2 && title != marker->written) {
    try {
      fs::write_file_atomic(marker->file, title + "\n");
      marker->written = title;
    } catch (const fs::IoError& e) {
      std::fprintf(stderr, "drawn marker: cannot write %s: %s\n", marker->file.c_str(), e.what());
    }
  }
  g_timeout_add(250, poll, marker);
}

gboolean poll(gpointer data) {
  auto* marker = static_cast<Marker*>(data);
  webkit_web_view_evaluate_javascript(marker->host->view, kProbe, -1, nullptr, nullptr, nullptr, on_answer, marker);
  return G_SOURCE_REMOVE;
}

}  // namespace

void maybe_report_drawn(DesktopHost& host) {
  const char* file = std::getenv("QUIREN_DRAWN_FILE");
  if (!file || !*file) return;
  auto* marker = new Marker{&host, file, 0, {}, {}};
  g_timeout_add(250, poll, marker);
}

}  // namespace quiren::gtk

#endif
