#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quiren {

// The size, place and flags of one window as kept between launches. Sizes and positions are
// physical pixels. `x`/`y` are where the window is; `prev_x`/`prev_y` where it was before it
// was last maximized, so un-maximizing after a relaunch puts it back. `width`/`height` are the
// un-maximized inner size.
struct WindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

// Window label ("main") to its state.
using WindowStates = std::map<std::string, WindowState>;

// The folder named after the application's identifier in the user's configuration folder.
std::filesystem::path window_state_path();

// Reading is forgiving: a missing, damaged or partly wrong file yields what could be read; a
// window whose record is incomplete or out of range is left out (it opens at its defaults).
// A damaged file is simply replaced by the next save: window places are not worth a backup.
WindowStates parse_window_states(const std::string& text);
std::string format_window_states(const WindowStates& states);

WindowStates load_window_states(const std::filesystem::path& path);
// Creates the folder, then replaces the file whole or not at all. Throws fs::IoError
// (a stored_file::SaveError naming the failed step).
void save_window_states(const std::filesystem::path& path, const WindowStates& states);

}  // namespace quiren
