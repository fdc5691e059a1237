#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "documents/open.h"
#include "formats/format_error.h"
#include "formats/json_file_order.h"
#include "util/error.h"

namespace quiren {

void register_data_view_commands(CommandTable& table) {
  // The JSON view's "file order": the document laid out like open_file's Json result, with the
  // members where the file has them. open_file keeps its sorted form for everything that
  // relies on it.
  table.add("json_file_order", [](const Args& args, AppState&) -> Reply {
    std::string bytes = read_document(args.path("path"));
    try {
      return json::file_order_data(bytes);
    } catch (const FormatError& e) {
      throw CommandError(e.what());
    }
  });
}

}  // namespace quiren
