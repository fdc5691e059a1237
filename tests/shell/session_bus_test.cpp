/*
 * Checks when session_bus_out_of_reach reports that no session bus can be had, given a bus
 * address, a runtime folder and a search path. Each test builds its own Places on disk and passes
 * those paths in directly, so the machine's real bus settings play no part.
 */
#include "shell/common/session_bus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

// A folder with an executable dbus-launch, one with a dbus-launch that cannot run, a runtime
// folder with the user bus and one without.
struct Places {
  // Declared first because the paths below are built from it, in declaration order.
  TempDir dir;
  std::filesystem::path with_launcher = dir / "bin";
  std::filesystem::path plain_launcher = dir / "plain";
  std::filesystem::path no_launcher = dir / "empty";
  std::filesystem::path runtime_with_bus = dir / "run-bus";
  std::filesystem::path runtime_without_bus = dir / "run";

  Places() {
    chmod(dir.write("bin/dbus-launch", "#!/bin/sh\n").c_str(), 0755);
    // Mode 0644 has no execute bit for anyone, so finding the right name is not enough.
    chmod(dir.write("plain/dbus-launch", "not a program\n").c_str(), 0644);
    std::filesystem::create_directories(no_launcher);
    dir.write("run-bus/bus", "");  // the socket itself: only its presence counts
    std::filesystem::create_directories(runtime_without_bus);
  }
};

TEST(SessionBus, OutOfReachOnlyWhenNoPlaceCanGiveOne) {
  Places p;
  const std::string none = p.no_launcher.string();
  const std::string launcher = p.with_launcher.string();
  struct Case {
    const char* what;
    SessionBusPlaces places;
    bool out_of_reach;
  };
  // Each later row changes one place of the first, so that place alone decides its result.
  const Case cases[] = {
      {"nothing anywhere", {std::nullopt, p.runtime_without_bus, none}, true},
      {"no runtime folder at all", {std::nullopt, "", none}, true},
      {"a missing runtime folder", {std::nullopt, p.dir / "gone", none}, true},
      {"an address in the environment", {"unix:path=/run/user/1/bus", p.runtime_without_bus, none}, false},
      {"an empty address is still GLib's to try", {"", p.runtime_without_bus, none}, false},
      {"the user bus in the runtime folder", {std::nullopt, p.runtime_with_bus, none}, false},
      {"dbus-launch on the path", {std::nullopt, p.runtime_without_bus, launcher}, false},
      {"dbus-launch later on the path", {std::nullopt, p.runtime_without_bus, none + ":" + launcher}, false},
      {"a dbus-launch that cannot run", {std::nullopt, p.runtime_without_bus, p.plain_launcher.string()}, true},
      {"an empty path", {std::nullopt, p.runtime_without_bus, ""}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(session_bus_out_of_reach(c.places), c.out_of_reach) << c.what;
}

TEST(SessionBus, AnEmptyPathEntryIsTheCurrentFolder) {
  Places p;
  std::error_code ec;
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(p.with_launcher);
  // The trailing colon leaves an empty second entry, which finds bin/dbus-launch in the current
  // folder. A wholly empty path, as in the table above, finds nothing.
  bool out = session_bus_out_of_reach({std::nullopt, p.runtime_without_bus, p.no_launcher.string() + ":"});
  // Go back before p removes the folder, or later tests would run in a deleted one.
  std::filesystem::current_path(before, ec);
  EXPECT_FALSE(out);
}

}  // namespace
