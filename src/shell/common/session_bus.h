#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quiren {

// Where GLib looks for the D-Bus session bus, in its order: the address in
// DBUS_SESSION_BUS_ADDRESS, the user bus socket in the runtime folder, and last a bus that
// `dbus-launch --autolaunch` (found on PATH) starts or finds for the X display.
struct SessionBusPlaces {
  std::optional<std::string> address;  // DBUS_SESSION_BUS_ADDRESS, when set at all
  std::filesystem::path runtime_dir;   // as g_get_user_runtime_dir() gives it
  std::string search_path;             // PATH
};

// True when none of those places can give a bus: no address, no "bus" in the runtime folder and
// no dbus-launch program on the search path. Every lookup is then bound to fail, and each would
// still spawn a search for dbus-launch first.
bool session_bus_out_of_reach(const SessionBusPlaces& places);

// The address that makes every D-Bus lookup of this process (and of the helpers it starts) fail
// at once, without spawning anything: a transport no D-Bus library has.
inline constexpr const char* kNoSessionBusAddress = "disabled:";

}  // namespace quiren
