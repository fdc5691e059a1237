#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "export/export_document.h"
#include "util/error.h"

namespace quiren {

namespace {

Reply export_page(const Args& args) {
  std::string path = args.string("path");
  std::optional<std::string> theme = args.optional_string("themeJson");
  return Json(export_page_from_file(path, theme));
}

}  // namespace

void register_export_commands(CommandTable& table) {
  // Export and print hand the page the very same bytes; the page decides what to do with them.
  table.add("export_html", [](const Args& args, AppState&) -> Reply { return export_page(args); });
  table.add("print_document", [](const Args& args, AppState&) -> Reply { return export_page(args); });
  table.add("export_epub", [](const Args& args, AppState&) -> Reply {
    args.string("path");
    throw CommandError("ePub export coming soon");
  });
  table.add("export_quiren", [](const Args& args, AppState&) -> Reply {
    args.string("path");
    throw CommandError(".quiren export coming soon");
  });
}

}  // namespace quiren
