/*
 * Checks that the reveal command passes a document to the desktop's file manager over D-Bus, and
 * that it refuses paths which are relative, missing or URLs. Each test starts a private bus with a
 * fake file manager on its own thread, points the session bus variable at it and runs the command.
 * The fake records the URIs it receives, and the test reads them once the command has ended. A
 * script standing in for xdg-open leaves a file behind if it is started.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/test_support.h"

extern char** environ;

using quiren::testing::ScopedEnv;
using quiren::testing::TempDir;

namespace {

// The argument types here must agree with the format string that on_call unpacks, since GDBus
// checks incoming calls against this description.
const char* kInterface = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)";

// A private session bus with a stand-in file manager that records what it was asked to show.
class FakeFileManager {
 public:
  explicit FakeFileManager(const std::filesystem::path& dir) : address_("unix:path=" + (dir / "bus").string()) {
    std::string addr_arg = "--address=" + address_;
    // argv points into these strings, so the vector must stay unchanged until the spawn. With
    // --nofork the daemon keeps the spawned process id, which the destructor needs to stop it.
    std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", addr_arg};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, argv.data(), environ) != 0) daemon_ = 0;
    // Waits up to 200 times 50 ms, or 10 seconds, for the socket to appear, as the service thread
    // tries to connect only once.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir / "bus"); ++i) ::usleep(50000);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(20), [this] { return ready_; });
  }

  ~FakeFileManager() {
    if (loop_) g_main_loop_quit(loop_);
    // The thread works on this object's members, so it has to end before they are destroyed.
    if (thread_.joinable()) thread_.join();
    // Zero means that no daemon was started; kill with process id 0 would signal the test's own
    // process group.
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
  }

  bool ready() const { return owned_; }
  const std::string& address() const { return address_; }
  std::vector<std::string> shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<FakeFileManager*>(self_ptr);
    if (std::string(method) == "ShowItems") {
      GVariantIter* iter = nullptr;
      const gchar* startup = nullptr;
      // The iterator is allocated here and must be freed, while "&s" only borrows text from
      // params. Storing each URI as a std::string makes the copy that outlives the call.
      g_variant_get(params, "(as&s)", &iter, &startup);
      const gchar* uri = nullptr;
      std::lock_guard<std::mutex> lock(self->mutex_);
      while (g_variant_iter_next(iter, "&s", &uri)) self->shown_.push_back(uri);
      g_variant_iter_free(iter);
    }
    // The answer is sent after the URIs are stored, so a caller that waits for it can rely on
    // shown() having them.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls to the context that was the thread's default at registration. This must
    // therefore come before the object is registered, and the loop has to run the same context.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    if (bus && info) {
      GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      // Registered before the name is requested, so the object can answer as soon as clients find
      // the name.
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      GVariant* reply =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply) {
        owned_ = true;
        g_variant_unref(reply);
      }
    }
    {
      // Set even when the setup failed, so the constructor need not wait out its 20 seconds;
      // owned_ tells the two outcomes apart.
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = true;
    }
    cv_.notify_all();
    if (owned_) g_main_loop_run(loop_);
    if (info) g_dbus_node_info_unref(info);
    if (bus) g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    g_main_context_unref(context);
  }

  std::string address_;
  pid_t daemon_ = 0;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool owned_ = false;
  std::vector<std::string> shown_;
};

TEST(ShellCommands, RevealAsksTheFileManagerOverTheSessionBus) {
  TempDir dir;
  FakeFileManager manager(dir.path());
  ASSERT_TRUE(manager.ready()) << "could not set up a private session bus";
  // xdg-open must not be needed: a stand-in that leaves a trace if it is started.
  auto fallback = dir.write("bin/xdg-open", "#!/bin/sh\n: > \"" + (dir / "fallback-used").string() + "\"\n");
  ::chmod(fallback.c_str(), 0755);
  // The spaces and the # must arrive escaped as %20 and %23; a bare # would start a URI fragment.
  auto document = dir.write("a b/read me #1.md", "# Notes\n");
  ScopedEnv path("PATH", (dir / "bin").string());
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", manager.address());
  auto r = quiren::testing::run_cmd("reveal_in_finder", nlohmann::json{{"path", document.string()}}.dump());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
  EXPECT_EQ(manager.shown(), std::vector<std::string>{"file://" + dir.path().string() + "/a%20b/read%20me%20%231.md"});
  EXPECT_FALSE(std::filesystem::exists(dir / "fallback-used"));
}

// Whatever the page (or another page that reached the command) sends, only a local file that
// is there is shown: URLs and relative paths must never reach xdg-open as a "parent folder".
TEST(ShellCommands, RevealRefusesAnythingButAnExistingAbsolutePath) {
  TempDir dir;
  FakeFileManager manager(dir.path());
  ASSERT_TRUE(manager.ready()) << "could not set up a private session bus";
  auto fallback = dir.write("bin/xdg-open", "#!/bin/sh\n: > \"" + (dir / "fallback-used").string() + "\"\n");
  ::chmod(fallback.c_str(), 0755);
  ScopedEnv path("PATH", (dir / "bin").string());
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", manager.address());
  struct Case {
    std::string path;
    std::string error;
  };
  // Absolute but absent, so it gets past the check for absolute paths and fails on the file
  // itself; the other rows stop at the first check.
  std::string missing = (dir / "gone.md").string();
  for (const auto& [given, error] :
       std::vector<Case>{{"https://evil.example/landing/x", "not an absolute path: https://evil.example/landing/x"},
                         {"smb://attacker/share/x", "not an absolute path: smb://attacker/share/x"},
                         {"javascript:alert(1)//x", "not an absolute path: javascript:alert(1)//x"},
                         {"notes/x.md", "not an absolute path: notes/x.md"},
                         {"", "not an absolute path: "},
                         {missing, "No such file or directory (os error 2)"}}) {
    auto r = quiren::testing::run_cmd("reveal_in_finder", nlohmann::json{{"path", given}}.dump());
    EXPECT_EQ(r.exit_code, 1) << given;
    EXPECT_EQ(r.err, "Failed to reveal in Explorer: " + error + "\n") << given;
  }
  // One manager serves all the rows, so a single request from any of them would show here.
  EXPECT_TRUE(manager.shown().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "fallback-used"));
}

}  // namespace
