#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "documents/open.h"
#include "documents/welcome.h"
#include "formats/format_error.h"
#include "formats/screenplay.h"
#include "util/error.h"

namespace quiren {

void register_file_commands(CommandTable& table) {
  table.add("open_file", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.string("path");
    return into_json(open_document(state.registry, path));
  });
  // The full screenplay model for the screenplay view, beside open_file's smaller Fountain result.
  table.add("parse_screenplay", [](const Args& args, AppState&) -> Reply {
    std::string path = args.string("path");
    std::string bytes = read_document(path);
    try {
      return parse_screenplay(bytes);
    } catch (const FormatError& e) {
      throw CommandError(e.what());
    }
  });
  table.add("open_welcome", [](const Args&, AppState& state) -> Reply { return open_welcome(state.registry); });
}

}  // namespace quiren
