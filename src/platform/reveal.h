#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quiren {

// Explorer's one argument that opens a folder with the file selected: "/select," followed by
// the path with every "/" turned into "\". Nothing else is changed.
std::string explorer_select_argument(std::string_view path);

// The file:// URI of an absolute path (percent-escaped), or nothing for a relative one.
std::optional<std::string> file_uri(const std::string& path);

// The folder to open when no file manager can select the file: the path's parent ("." when
// it has none). A folder whose name starts with "-" gets "./" in front so that it can never
// pass for an option.
std::string folder_to_open(const std::string& path);

// Shows the file in the desktop's file manager: asks it over D-Bus
// (org.freedesktop.FileManager1.ShowItems) and, when nobody answers there, starts
// xdg-open on the parent folder from an argument vector (no shell). Does not wait for the
// file manager. Only an absolute path to something that exists is shown; anything else, and
// a file manager that could not be started, throws std::runtime_error with the reason (the
// system's own text where there is one).
void reveal_in_file_manager(const std::string& path);

}  // namespace quiren
