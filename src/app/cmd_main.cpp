// quiren-cmd NAME [ARGS-JSON]: runs one command against a freshly started core and prints the
// reply as JSON on stdout (exit 0) or the error message on stderr (exit 1).
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  quiren::platform::share_one_heap();
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: quiren-cmd NAME [ARGS-JSON]\n";
    return 2;
  }
  auto state = quiren::load_app_state();
  auto table = quiren::build_command_table();
  quiren::Reply reply = table.call_text(argv[1], argc == 3 ? std::string(argv[2]) : std::string(), *state);
  if (!reply.ok()) {
    std::cerr << reply.message() << '\n';
    return 1;
  }
  std::string_view out = reply.json();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
