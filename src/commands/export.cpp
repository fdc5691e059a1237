#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "export/export_document.h"
#include "export/export_epub.h"
#include "export/quiren_package.h"
#include "util/error.h"

namespace quiren {

namespace {

Reply export_page(const Args& args) {
  std::string path = args.path("path");
  std::optional<std::string> theme = args.optional_string("themeJson");
  return Json(export_page_from_file(path, theme));
}

}  // namespace

void register_export_commands(CommandTable& table) {
  // Export and print hand the page the very same bytes; the page decides what to do with them.
  table.add("export_html", [](const Args& args, AppState&) -> Reply { return export_page(args); });
  table.add("print_document", [](const Args& args, AppState&) -> Reply { return export_page(args); });
  // The packages are written by the back end itself, straight to `dest`: a desktop host lets
  // these through only for the path just chosen in its save dialog, the web host keeps `dest`
  // to itself and hands the page the bytes.
  table.add("export_epub", [](const Args& args, AppState&) -> Reply {
    std::string path = args.path("path");
    PackageWritten written = export_epub(path, args.path("dest"));
    return Json{{"path", written.path}, {"bytes", written.bytes}};
  });
  table.add("export_quiren", [](const Args& args, AppState&) -> Reply {
    std::string path = args.path("path");
    PackageWritten written = export_quiren(path, args.path("dest"));
    return Json{{"path", written.path}, {"bytes", written.bytes}};
  });
  table.add("import_quiren", [](const Args& args, AppState&) -> Reply {
    std::string path = args.path("path");
    PackageImported imported = import_quiren(path, args.path("dest"));
    return Json{{"path", imported.document}, {"files", imported.files}};
  });
}

}  // namespace quiren
