#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/registry.h"

namespace quiren {

// Paths that reach us from outside the page: `quiren FILE…` on the command line, a file
// manager's "Open With", a second launch handing its files to the running window. They are
// outside input, so each is resolved and checked here before the page ever sees it.

// What became of one given path: an absolute path the page can open, or why not.
struct OutsidePath {
  std::string path;     // absolute, with its folder resolved; empty when refused
  std::string problem;  // empty when accepted
  bool accepted() const { return problem.empty(); }
};

// Resolves `given` against `base` (the launcher's working folder) and checks that it names a
// document we read: present, a regular file, readable, with a UTF-8 name and an extension the
// registry knows. The folder part is resolved fully (symbolic links, "." and ".."); the file's
// own name is kept as given, because its extension decides the format and a symbolic link to a
// content-addressed blob would otherwise lose it.
OutsidePath check_outside_path(const FormatRegistry& registry, std::string_view given,
                               const std::filesystem::path& base);

// The diagnostic line for standard error, without the line break:
// "Failed to open {given}: {problem}". Control characters in the path are escaped, so it stays
// one line whatever the file is called.
std::string open_failure_line(std::string_view given, std::string_view problem);

// The first openable document among command-line arguments (in order), with one diagnostic
// line for every argument before it that could not be opened. Arguments after the chosen one
// are not looked at: the window shows one document. Every argument is a path; a leading "--"
// (the usual end-of-options marker scripts put before file names) is skipped.
struct LaunchChoice {
  std::optional<std::string> document;
  std::vector<std::string> problems;
};
LaunchChoice choose_launch_document(const FormatRegistry& registry, const std::vector<std::string>& arguments,
                                    const std::filesystem::path& base);

// Every openable document among command-line arguments, in order, with one diagnostic line for
// each argument that could not be opened: `quiren A.md B.csv` shows A.md and adds B.csv to the
// library's recent list. A document named twice is kept once; `documents` is empty when none
// can be opened.
struct LaunchDocuments {
  std::vector<std::string> documents;
  std::vector<std::string> problems;
};
LaunchDocuments choose_launch_documents(const FormatRegistry& registry, const std::vector<std::string>& arguments,
                                        const std::filesystem::path& base);

}  // namespace quiren
