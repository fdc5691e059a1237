#include "platform/reveal.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/fs.h"
#include "util/shared_library.h"

namespace quiren {

namespace {

// GIO (and the GLib under it) serves only this command in the core, so it is opened when a file
// is first revealed rather than at every start: with the libraries it brings it is among the
// costliest to bind. In the desktop host GTK has loaded it already and opening it costs nothing.
#define QUIREN_GIO_FUNCTIONS(X)  \
  X(g_bus_get_sync)              \
  X(g_clear_error)               \
  X(g_dbus_connection_call_sync) \
  X(g_filename_to_uri)           \
  X(g_free)                      \
  X(g_object_unref)              \
  X(g_spawn_async)               \
  X(g_variant_builder_add)       \
  X(g_variant_builder_init)      \
  X(g_variant_new)               \
  X(g_variant_unref)

struct GioFunctions {
// A declaration has no room for parentheses around the name.
#define QUIREN_GIO_MEMBER(name) decltype(&::name) name;  // NOLINT(bugprone-macro-parentheses)
  QUIREN_GIO_FUNCTIONS(QUIREN_GIO_MEMBER)
#undef QUIREN_GIO_MEMBER
};

// Throws std::runtime_error when GIO cannot be loaded; a failed load is not kept.
const GioFunctions& gio() {
  static const GioFunctions functions = [] {
    static const SharedLibrary library(QUIREN_GIO_SONAME);
    GioFunctions f{};
#define QUIREN_GIO_LOAD(name) f.name = library.function<decltype(&::name)>(#name);
    QUIREN_GIO_FUNCTIONS(QUIREN_GIO_LOAD)
#undef QUIREN_GIO_LOAD
    return f;
  }();
  return functions;
}

// G_VARIANT_TYPE("as") without the checking function the macro calls: the text is a valid type.
const GVariantType* as_type() {
  return reinterpret_cast<const GVariantType*>("as");
}

}  // namespace

std::string explorer_select_argument(std::string_view path) {
  std::string arg = "/select,";
  for (char c : path) arg.push_back(c == '/' ? '\\' : c);
  return arg;
}

std::optional<std::string> file_uri(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  gchar* uri = gio().g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return std::nullopt;
  std::string out = uri;
  gio().g_free(uri);
  return out;
}

std::string folder_to_open(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  auto slash = p.rfind('/');
  std::string_view parent = slash == std::string_view::npos ? std::string_view(".")
                            : slash == 0                    ? std::string_view("/")
                                                            : p.substr(0, slash);
  // A folder named like an option is passed as a path, never as one.
  std::string out = parent.front() == '-' ? "./" : "";
  out.append(parent);
  return out;
}

namespace {

// True when a file manager on the session bus took the request.
bool show_items_over_dbus(const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = gio().g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    gio().g_clear_error(&error);
    return false;
  }
  GVariantBuilder uris;
  gio().g_variant_builder_init(&uris, as_type());
  gio().g_variant_builder_add(&uris, "s", uri.c_str());
  GVariant* reply = gio().g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      gio().g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  gio().g_object_unref(bus);
  if (!reply) {
    gio().g_clear_error(&error);
    return false;
  }
  gio().g_variant_unref(reply);
  return true;
}

void open_folder(const std::string& folder) {
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(folder.c_str()), nullptr};
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD GLib detaches the child, so no zombie is left behind.
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!gio().g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    std::string message = error ? error->message : "unknown error";
    gio().g_clear_error(&error);
    throw std::runtime_error(message);
  }
}

}  // namespace

void reveal_in_file_manager(const std::string& path) {
  // Only a local file or folder that is there goes on. Anything else a caller sends — a URL
  // such as "https://host/page/x", "smb://host/share/x", a relative path — would otherwise
  // reach xdg-open as its "parent folder" and be opened as whatever it names.
  if (path.empty() || path.front() != '/') throw std::runtime_error("not an absolute path: " + path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error(fs::os_error_message(errno));
  if (auto uri = file_uri(path); uri && show_items_over_dbus(*uri)) return;
  open_folder(folder_to_open(path));
}

}  // namespace quiren
