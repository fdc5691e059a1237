#pragma once
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "shell/common/window_state.h"

namespace quiren::gtk {

// Restores a window's size, place and flags from the window-state file when it is created and
// records them whenever they change (shortly after, so a drag writes the file once), and when
// the window closes. Written atomically; a write failure is one line on standard error.
class WindowStateKeeper {
 public:
  WindowStateKeeper(GtkWindow* window, std::string label, std::filesystem::path file);
  ~WindowStateKeeper();

  // Before the window is shown: size, position, decorations; after: maximized, full screen.
  void restore_before_show();
  void restore_after_show();
  void save_now();

 private:
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  void capture();
  void schedule_save();

  GtkWindow* window_;
  std::string label_;
  std::filesystem::path file_;
  WindowStates states_;
  bool restored_ = false;
  guint pending_ = 0;
};

}  // namespace quiren::gtk
