#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quiren::gtk {

// Native dialogs, all asynchronous: the page's promise settles when the user answers, and the
// main loop (command replies, events) keeps running meanwhile.
void show_message(GtkWindow* parent, const std::string& text, std::function<void()> done);
void show_confirm(GtkWindow* parent, const std::string& text, std::function<void(bool)> done);

// Folder picker with several selections; nothing when cancelled.
void choose_folders(GtkWindow* parent, std::function<void(std::optional<std::vector<std::string>>)> done);

struct SaveFilter {
  std::string name;
  std::vector<std::string> extensions;
};
// Save dialog starting at `default_path` (a name, or a path whose folder exists); the chosen
// path, or nothing when cancelled.
void choose_save_path(GtkWindow* parent, const std::string& default_path, const std::vector<SaveFilter>& filters,
                      std::function<void(std::optional<std::string>)> done);

}  // namespace quiren::gtk
