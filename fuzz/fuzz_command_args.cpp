// Any argument text given to any command: a reply or one error message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/all_commands.h"
#include "commands/app_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Keep the stores of the fuzzing user out of the real configuration folder.
  static bool env =
      (setenv("XDG_CONFIG_HOME", "/tmp/quiren-fuzz-config", 1), setenv("HOME", "/tmp/quiren-fuzz-home", 1), true);
  (void)env;
  static auto state = quiren::load_app_state();
  static auto table = quiren::build_command_table();
  std::string text(reinterpret_cast<const char*>(data), size);
  // Only commands that cannot write to the user's folders.
  static const char* kCommands[] = {"list_formats", "get_settings", "get_recent_files", "get_pinned_files"};
  for (const char* name : kCommands) {
    if (!table.has(name)) continue;
    auto reply = table.call_text(name, text, *state);
    (void)reply.wire();
  }
  return 0;
}
