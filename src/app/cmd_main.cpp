// quiren-cmd NAME [ARGS-JSON]: runs one command against a freshly started core and prints the
// reply as JSON on stdout (exit 0) or the error message on stderr (exit 1).
#include <cstdio>
#include <string>
#include <string_view>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  quiren::platform::share_one_heap();
  if (argc < 2 || argc > 3) {
    // stdio rather than iostream: <iostream> sets up its eight standard streams at every start.
    std::fputs("usage: quiren-cmd NAME [ARGS-JSON]\n", stderr);
    return 2;
  }
  auto state = quiren::load_app_state();
  auto table = quiren::build_command_table();
  quiren::Reply reply = table.call_text(argv[1], argc == 3 ? std::string(argv[2]) : std::string(), *state);
  if (!reply.ok()) {
    const std::string_view message = reply.message();
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    return 1;
  }
  std::string_view out = reply.json();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
