/*
 * Opens the built-in welcome document as an ordinary file in the user's documents folder. Each
 * call makes sure the folder is there, writes the text if the file is not, then reads the file
 * back and parses what it holds. A failure to create, write or read becomes a CommandError whose
 * message names the step.
 */
#include "documents/welcome.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "documents/open.h"
#include "platform/folders.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace quiren {

namespace {

// Adjacent literals are joined into one, so a line of the document ends only where "\r\n" is
// written. A changed text reaches only users who do not have the file yet.
constexpr std::string_view kWelcome =
    "# Welcome to Quiren\r\n"
    "\r\n"
    "Quiren is a beautiful, non-destructive document viewer built for people who read a lot. It supports "
    "multiple formats and gives you a focused, distraction-free reading experience.\r\n"
    "\r\n"
    "## Getting Started\r\n"
    "\r\n"
    "Open the **sidebar** to browse your files, or drag a folder into the window. Quiren watches your "
    "directories for changes and keeps the file tree up to date.\r\n"
    "\r\n"
    "Use the **bottom bar** to toggle sidebars, open settings, switch themes, and see file information at "
    "a glance.\r\n"
    "\r\n"
    "## Formats\r\n"
    "\r\n"
    "Quiren can open and display these formats:\r\n"
    "\r\n"
    "- **Markdown** --- rendered with full formatting, table of contents, and frontmatter support\r\n"
    "- **Plain Text** --- clean display with line numbers and encoding detection\r\n"
    "- **CSV** --- sortable table view with column resizing\r\n"
    "- **JSON** --- collapsible tree with depth indicators\r\n"
    "- **YAML** --- structured display for configuration files\r\n"
    "- **Fountain** --- screenplay format with proper element styling\r\n"
    "- **INI** --- grouped sections with key-value highlighting\r\n"
    "- **Source Code** --- syntax-aware display for common languages\r\n"
    "\r\n"
    "## Themes\r\n"
    "\r\n"
    "Press the palette icon in the bottom-right corner to quickly switch between built-in themes, or open "
    "**Settings** to create and customize your own.\r\n"
    "\r\n"
    "## Your Documents Are Safe\r\n"
    "\r\n"
    "Quiren never modifies your source files. Highlights, bookmarks, scroll position, and view preferences "
    "are stored in separate `.quiren/` directories alongside your documents.\r\n"
    "\r\n"
    "---\r\n"
    "\r\n"
    "*Quiren v0.1 --- Made for slow, careful reading. Your words stay exactly as you wrote them.*\r\n";

// The path as text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::string& raw) {
  std::string out;
  std::string_view rest = raw;
  // Each turn copies the valid start, adds one U+FFFD and skips the bad bytes: "a", 0xFF, "b" has
  // valid_up_to 1 and error_len 1, so 2 bytes go and "b" is left. Without an error_len the whole
  // rest is skipped, which ends the loop.
  while (auto bad = utf8::validate(rest)) {
    out.append(rest.substr(0, bad->valid_up_to));
    out += "\xEF\xBF\xBD";
    std::size_t skip = bad->valid_up_to + bad->error_len.value_or(rest.size() - bad->valid_up_to);
    rest.remove_prefix(skip);
  }
  out.append(rest);
  return out;
}

}  // namespace

std::string_view welcome_text() {
  return kWelcome;
}

Json open_welcome(const FormatRegistry& registry) {
  std::filesystem::path folder = folders::documents_dir() / "Zurazuv";
  std::error_code ec;
  // A folder that already exists is no error, so this can run on every call. The error code form
  // reports failure in `ec` instead of throwing a filesystem_error.
  std::filesystem::create_directories(folder, ec);
  if (ec) throw CommandError("Failed to create Zurazuv dir: " + fs::os_error_message(ec.value()));

  std::filesystem::path file = folder / "Welcome to Quiren.md";
  struct stat info {};
  // Only existence is asked, following links: a file the user has emptied still counts as present.
  if (::stat(file.c_str(), &info) != 0) {
    // Written through a temporary file and a rename: an interrupted write never leaves a
    // half welcome document that later runs would keep because the file exists.
    try {
      fs::write_file_atomic(file, kWelcome);
    } catch (const fs::IoError& e) {
      throw CommandError(std::string("Failed to write welcome doc: ") + e.what());
    }
  }

  std::string bytes;
  try {
    bytes = fs::read_file(file);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to read welcome doc: ") + e.what());
  }
  // Only for the parser and the result: the file itself is opened by its real bytes, because a
  // name with replaced bytes would no longer match the one on disk.
  std::string path = path_text(file.string());
  ParsedContent content = parse_document(registry, bytes, path);
  Json result = Json::array();
  result.push_back(path);
  result.push_back(content);
  return result;
}

}  // namespace quiren
