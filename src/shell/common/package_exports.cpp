/*
 * Recognises by name the commands that write to the page's `dest`, and runs an export for a page
 * that cannot name a file. For the export, `dest` is swapped for a file in a fresh temporary
 * folder, the command runs, and the file's bytes go into the reply.
 */
#include "shell/common/package_exports.h"

#include <stdlib.h>

#include <filesystem>

#include "util/base64.h"
#include "util/fs.h"

namespace quiren {

bool writes_chosen_file(std::string_view command) {
  return command == "export_epub" || command == "export_quiren";
}

bool writes_chosen_folder(std::string_view command) {
  return command == "import_quiren";
}

std::string destination_of(const Json& args) {
  if (!args.is_object()) return {};
  auto it = args.find("dest");
  if (it == args.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string refusal_envelope(std::string_view message) {
  return Reply::error(std::string(message)).envelope();
}

std::string answer_with_download(Core& core, std::string_view name, Json args) {
  // Taken before `dest` is replaced below; only the last part is kept, so "/home/x/book.epub"
  // gives "book.epub".
  std::string wanted = std::filesystem::path(destination_of(args)).filename().string();
  std::string folder = (std::filesystem::temp_directory_path() / "quiren-package-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so `folder` holds the real name afterwards.
  if (!::mkdtemp(folder.data())) return refusal_envelope("Could not make a temporary folder for the package");
  std::filesystem::path file = std::filesystem::path(folder) / "package";
  if (args.is_object()) args["dest"] = file.string();
  Reply reply = core.table.call(name, args, *core.state);
  std::string envelope;
  if (!reply.ok()) {
    envelope = std::move(reply).envelope();
  } else {
    try {
      std::string bytes = fs::read_file(file);
      Json value = {{"path", wanted}, {"bytes", bytes.size()}, {"download", base64_encode(bytes)}};
      envelope = Reply(value).envelope();
    } catch (const fs::IoError& e) {
      envelope = refusal_envelope(std::string("Failed to read the package back: ") + e.what());
    }
  }
  // With an error code passed in, a file system error during clean-up does not throw, and the
  // finished envelope is still returned.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return envelope;
}

}  // namespace quiren
