/*
 * Shows GTK message boxes and file choosers without blocking: a call returns once its dialog is
 * up, and the answer reaches the callback later, from the main loop. The callback is moved to the
 * heap and belongs to the "response" connection, which deletes it when the handler goes away.
 * Dismissing a dialog counts as an answer too: false from a confirmation, nullopt from a chooser.
 */
#include "shell/gtk/native_dialogs.h"

#include <filesystem>
#include <memory>

#include "util/identity.h"

namespace quiren::gtk {

namespace {

template <typename Fn>
void on_response(GtkWidget* dialog, Fn fn) {
  auto* holder = new Fn(std::move(fn));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        (*static_cast<Fn*>(data))(response);
        // Comes after the callback, since destroying the dialog drops the handler and with it
        // `holder`.
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      holder, [](gpointer data, GClosure*) { delete static_cast<Fn*>(data); }, GConnectFlags(0));
}

void message_dialog(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const std::string& text,
                    std::function<void(gint)> done) {
  // The text is passed through "%s" so that a percent sign in it is shown as it stands and not
  // read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), identity::kProductName);
  on_response(dialog, std::move(done));
  gtk_widget_show(dialog);
}

// Takes over a string allocated by GLib: copies it, then frees it. Null becomes an empty string.
std::string take_string(gchar* s) {
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// GtkFileChooserNative is a GObject, not a widget: it is kept alive until it answers.
void run_native(GtkFileChooserNative* chooser, std::function<void(gint)> done) {
  auto* holder = new std::function<void(gint)>(std::move(done));
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        (*static_cast<std::function<void(gint)>*>(data))(response);
        // Drops the reference held since creation, only now that the callback has read the chosen
        // names from the chooser.
        g_object_unref(d);
      }),
      holder, [](gpointer data, GClosure*) { delete static_cast<std::function<void(gint)>*>(data); }, GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void show_message(GtkWindow* parent, const std::string& text, std::function<void()> done) {
  message_dialog(parent, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text, [done = std::move(done)](gint) { done(); });
}

void show_confirm(GtkWindow* parent, const std::string& text, std::function<void(bool)> done) {
  // Cancel, Escape and closing the window arrive as other response codes, so they all give false.
  message_dialog(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text,
                 [done = std::move(done)](gint response) { done(response == GTK_RESPONSE_OK); });
}

void choose_folders(GtkWindow* parent, std::function<void(std::optional<std::vector<std::string>>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Open Folders", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
  // `chooser` is captured as a plain pointer: the chooser owns this callback, so a counted
  // reference would keep both alive for good.
  run_native(chooser, [chooser, done = std::move(done)](gint response) {
    if (response != GTK_RESPONSE_ACCEPT) return done(std::nullopt);
    std::vector<std::string> paths;
    // The caller owns both the list and its strings; `take_string` frees each string, which leaves
    // just the nodes for `g_slist_free`.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    for (GSList* f = files; f; f = f->next) paths.push_back(take_string(static_cast<gchar*>(f->data)));
    g_slist_free(files);
    done(std::move(paths));
  });
}

void choose_save_path(GtkWindow* parent, const std::string& default_path, const std::vector<SaveFilter>& filters,
                      std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (!default_path.empty()) {
    std::filesystem::path p(default_path);
    std::error_code ec;
    // With `ec` a folder that cannot be examined gives false instead of throwing. "/docs/a.html"
    // sets the folder /docs and the name a.html; a bare "a.html" sets the name alone.
    if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
      gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
    gtk_file_chooser_set_current_name(fc, p.filename().c_str());
  }
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Extensions are expected without their dot: "md" becomes the pattern "*.md".
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(fc, filter);  // takes ownership
  }
  run_native(chooser, [chooser, done = std::move(done)](gint response) {
    if (response != GTK_RESPONSE_ACCEPT) return done(std::nullopt);
    done(take_string(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))));
  });
}

}  // namespace quiren::gtk
