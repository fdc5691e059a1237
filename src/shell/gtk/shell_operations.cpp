// Operations the page asks of the shell itself (window, dialogs, the one file write, printing).
#include <cmath>
#include <cstdio>

#include "documents/outside_paths.h"
#include "shell/common/page_policy.h"
#include "shell/gtk/desktop_host.h"
#include "shell/gtk/native_dialogs.h"
#include "util/decode.h"
#include "util/fs.h"

namespace quiren::gtk {

namespace {

using Done = std::function<void(bool, std::string)>;

// Looks up an argument without failing: a missing key, or args that are not an object, gives a
// shared null. The result otherwise refers into args and is valid only as long as args is.
const Json& member(const Json& args, const char* key) {
  static const Json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find(key);
  return it == args.end() ? kNull : *it;
}

int logical_size(const Json& v, const char* key) {
  if (!v.is_number()) throw DecodeError(std::string("`") + key + "` must be a number");
  double d = v.get<double>();
  // The range is tested before rounding, which also keeps the conversion to int from overflowing.
  // So 799.5 becomes 800, while 0.9 is refused although it would round to 1.
  if (!std::isfinite(d) || d < 1 || d > 100000) throw DecodeError(std::string("`") + key + "` is out of range");
  return static_cast<int>(std::lround(d));
}

// Centres the window in the monitor's work area, which leaves out panels and docks. With a work
// area at y 30 and 1050 high, a window 800 high is moved to y 30 + 125 = 155.
void center_window(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor =
      gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  // A display can lack a primary monitor, so the first one is tried next; with no monitor at all
  // the window stays where it is.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int w = 0, h = 0;
  gtk_window_get_size(window, &w, &h);
  gtk_window_move(window, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
}

// Null or absent filters mean an empty list. A value of the wrong shape throws DecodeError, which
// run_shell_operation turns into a failed reply.
std::vector<SaveFilter> read_filters(const Json& v) {
  std::vector<SaveFilter> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw DecodeError("`filters` must be an array");
  for (const Json& f : v) {
    SaveFilter filter;
    filter.name = decode::string(decode::field(f, "name"));
    const Json& exts = decode::field(f, "extensions");
    if (!exts.is_array()) throw DecodeError("`extensions` must be an array");
    for (const Json& e : exts) filter.extensions.push_back(decode::string(e));
    out.push_back(std::move(filter));
  }
  return out;
}

// Control characters of an error text become spaces: a report stays one line.
std::string one_line(std::string text) {
  // The cast matters where char is signed: the bytes of a UTF-8 letter such as é would be
  // negative, compare below 0x20 and be blanked.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

}  // namespace

// Carries out one operation and answers through reply, with JSON text on success and a plain
// message on failure. Dialogs, printing and the file write answer after this function has
// returned, so their callbacks hold a copy of reply.
void run_shell_operation(DesktopHost& host, const std::string& op, const Json& args, Done reply) {
  GtkWindow* window = host.window;
  try {
    if (op == "startDragging") {
      // The window manager needs the press that began the drag. Before any press is recorded
      // nothing moves, yet the reply is still a success.
      if (host.last_press.valid)
        gtk_window_begin_move_drag(window, static_cast<gint>(host.last_press.button), host.last_press.root_x,
                                   host.last_press.root_y, host.last_press.time);
      return reply(true, "null");
    }
    if (op == "innerSize") {
      int w = 0, h = 0;
      gtk_window_get_size(window, &w, &h);
      return reply(true, json_out::compact(Json{{"width", w}, {"height", h}}));
    }
    if (op == "setSize") {
      // Both sizes are checked before the window is touched, so a bad height does not leave it
      // unmaximised or half changed.
      int w = logical_size(member(args, "width"), "width");
      int h = logical_size(member(args, "height"), "height");
      // A resize does not show on a maximised window, so that state is left first.
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      gtk_window_resize(window, w, h);
      return reply(true, "null");
    }
    if (op == "center") {
      center_window(window);
      return reply(true, "null");
    }
    // GTK's scale factor is a whole number, so its decimal text is already valid JSON.
    if (op == "scaleFactor") return reply(true, std::to_string(gtk_widget_get_scale_factor(GTK_WIDGET(window))));
    if (op == "message") {
      return show_message(window, decode::string(member(args, "text")), [reply] { reply(true, "null"); });
    }
    if (op == "confirm") {
      return show_confirm(window, decode::string(member(args, "text")),
                          [reply](bool ok) { reply(true, ok ? "true" : "false"); });
    }
    if (op == "openDirectories") {
      return choose_folders(window, [&host, reply](std::optional<std::vector<std::string>> paths) {
        // Only a choice of exactly one folder is granted. Cancelling, or picking two or more,
        // revokes instead, though the page still receives the list of several.
        if (paths && paths->size() == 1)
          host.folder_grant.grant(paths->front());
        else
          host.folder_grant.revoke();
        reply(true, paths ? json_out::compact(Json(*paths)) : "null");
      });
    }
    if (op == "saveDialog") {
      const Json& def = member(args, "defaultPath");
      // An absent default path and an explicit null both become an empty string.
      std::string default_path = def.is_null() ? std::string() : decode::string(def);
      auto filters = read_filters(member(args, "filters"));
      return choose_save_path(window, default_path, filters, [&host, reply](std::optional<std::string> path) {
        // The user's answer is the only file the page may then write, once.
        if (path)
          host.write_grant.grant(*path);
        else
          host.write_grant.revoke();
        reply(true, path ? json_out::compact(Json(*path)) : "null");
      });
    }
    if (op == "writeTextFile") {
      std::string path = decode::string(member(args, "path"));
      // The text is decoded before the grant is consumed, so a malformed request fails without
      // using it up.
      std::string text = decode::string(member(args, "text"));
      if (!host.write_grant.consume(path))
        return reply(false, "writing is allowed only to the file just chosen in the save dialog");
      // The write runs on the pool to keep the window responsive. The task owns both strings,
      // since args may be gone by then, and reply is called from the pool's thread.
      host.core.pool.post([path = std::move(path), text = std::move(text), reply] {
        try {
          fs::write_file_atomic(path, text);
          reply(true, "null");
        } catch (const fs::IoError& e) {
          // Caught inside the task, because the outer try block has been left by the time the
          // write runs.
          reply(false, std::string("Failed to write file: ") + e.what());
        }
      });
      return;
    }
    if (op == "openExternal") {
      std::string url = decode::string(member(args, "url"));
      if (!is_external_uri(url)) return reply(false, "only http, https and mailto links open outside");
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        // The message is copied before the error that owns it is freed.
        std::string message = error ? error->message : "no application for the link";
        g_clear_error(&error);
        return reply(false, message);
      }
      return reply(true, "null");
    }
    if (op == "printHtml") return print_html(host, decode::string(member(args, "html")), reply);
    if (op == "takeOpenRequest") {
      // Null tells the page at start-up that no outside document is waiting; later ones are pushed
      // to it as events.
      auto path = host.outside_opens.take();
      return reply(true, path ? json_out::compact(Json(*path)) : "null");
    }
    if (op == "reportOpenFailure") {
      std::string path = decode::string(member(args, "path"));
      std::string error = decode::string(member(args, "error"));
      // Only documents the host handed over are reported; the page cannot write other lines.
      if (host.outside_opens.failed(path)) {
        std::string line = open_failure_line(path, one_line(error));
        std::fprintf(stderr, "%s\n", line.c_str());
      }
      // The answer is the same whether or not a line was printed.
      return reply(true, "null");
    }
    reply(false, "unknown shell operation `" + op + "`");
  } catch (const DecodeError& e) {
    // Covers only arguments decoded before the operation got under way; callbacks that run later
    // are outside this handler.
    reply(false, "invalid arguments for `" + op + "`: " + e.what());
  }
}

}  // namespace quiren::gtk
