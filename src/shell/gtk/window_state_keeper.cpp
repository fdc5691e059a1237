/*
 * Keeps one window's entry in a map of saved states, which is loaded at construction and written
 * back whole. The owner calls restore_before_show(), shows the window, then calls
 * restore_after_show(), which also turns capturing on. From then on GTK signals refresh the entry
 * at once and restart a timer that leads to save_now(). Saved sizes and positions are multiplied
 * by the window's scale, and restoring divides by it.
 */
#include "shell/gtk/window_state_keeper.h"

#include <cstdio>

#include "util/fs.h"

namespace quiren::gtk {

namespace {
int scale_of(GtkWindow* window) {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  if (scale < 1) {
    GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
    scale = m ? gdk_monitor_get_scale_factor(m) : 1;
  }
  // Never below 1, because restoring divides by this value.
  return scale < 1 ? 1 : scale;
}
}  // namespace

WindowStateKeeper::WindowStateKeeper(GtkWindow* window, std::string label, std::filesystem::path file)
    : window_(window), label_(std::move(label)), file_(std::move(file)), states_(load_window_states(file_)) {
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
}

WindowStateKeeper::~WindowStateKeeper() {
  // The timer holds a plain pointer to this object, so it must not outlive it. A save still
  // waiting is not written here.
  if (pending_) g_source_remove(pending_);
}

void WindowStateKeeper::restore_before_show() {
  auto it = states_.find(label_);
  if (it == states_.end()) return;  // first launch: the defaults and the system's placement
  const WindowState& s = it->second;
  // At scale 2 a window 1200 wide is saved as 2400, and 2400 / 2 restores 1200.
  int scale = scale_of(window_);
  if (s.width > 0 && s.height > 0)
    gtk_window_set_default_size(window_, static_cast<int>(s.width) / scale, static_cast<int>(s.height) / scale);
  // A maximized window goes back to where it was before, then maximizes there.
  int x = s.maximized ? s.prev_x : s.x;
  int y = s.maximized ? s.prev_y : s.y;
  gtk_window_move(window_, x / scale, y / scale);
  gtk_window_set_decorated(window_, s.decorated);
}

void WindowStateKeeper::restore_after_show() {
  auto it = states_.find(label_);
  if (it != states_.end()) {
    // The main window is always shown: a window restored as hidden could never be reached.
    if (it->second.maximized) gtk_window_maximize(window_);
    if (it->second.fullscreen) gtk_window_fullscreen(window_);
  }
  restored_ = true;
}

void WindowStateKeeper::capture() {
  // Events sent while the window is being shown would otherwise overwrite the loaded maximized and
  // fullscreen flags before restore_after_show() has applied them.
  if (!restored_ || !gtk_widget_get_realized(GTK_WIDGET(window_))) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  bool maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
  bool fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
  int scale = scale_of(window_);

  WindowState& s = states_[label_];
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &w, &h);
  if (!maximized && !fullscreen) {
    // Only the normal size and place are worth restoring to; while maximized we keep them.
    s.width = static_cast<std::uint32_t>(w * scale);
    s.height = static_cast<std::uint32_t>(h * scale);
    s.prev_x = x * scale;
    s.prev_y = y * scale;
  }
  s.x = x * scale;
  s.y = y * scale;
  s.maximized = maximized;
  s.fullscreen = fullscreen;
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
  s.decorated = gtk_window_get_decorated(window_);
}

void WindowStateKeeper::save_now() {
  if (pending_) {
    g_source_remove(pending_);
    pending_ = 0;
  }
  capture();
  // No entry exists if nothing was loaded for this label and nothing captured yet; the file is
  // then left alone.
  if (states_.find(label_) == states_.end()) return;
  try {
    save_window_states(file_, states_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Failed to save window state: %s\n", e.what());
  }
}

void WindowStateKeeper::schedule_save() {
  capture();
  // Each event restarts the wait: events at 0, 100 and 200 ms give one write at about 600 ms.
  if (pending_) g_source_remove(pending_);
  pending_ = g_timeout_add(
      400,
      [](gpointer self) -> gboolean {
        auto* keeper = static_cast<WindowStateKeeper*>(self);
        // Cleared first, so save_now() does not remove the source that is running now.
        keeper->pending_ = 0;
        keeper->save_now();
        return G_SOURCE_REMOVE;
      },
      this);
}

gboolean WindowStateKeeper::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WindowStateKeeper*>(self)->schedule_save();
  return FALSE;
}

gboolean WindowStateKeeper::on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self) {
  static_cast<WindowStateKeeper*>(self)->schedule_save();
  return FALSE;
}

gboolean WindowStateKeeper::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // The window still exists at this point, so its state can be read; returning FALSE lets the
  // close go ahead.
  static_cast<WindowStateKeeper*>(self)->save_now();
  return FALSE;
}

}  // namespace quiren::gtk
