#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quiren {

// The .quiren package: one zip holding a document, its sidecar state and the relative images it
// shows, laid out as they sit beside the document, so unpacking it anywhere gives back a folder
// Quiren reads exactly as the original (the layout is described in the README):
//   mimetype                       "application/vnd.quiren+zip", first and stored
//   quiren.json                    {"format":"quiren","version":1,"document":<name>,
//                                   "sidecar":<entry or null>,"images":[<entries>]}
//   <name>                         the document's bytes
//   .quiren/<name>.quiren.json     its sidecar, when it has one
//   <relative path>                each image the document names below its own folder
inline constexpr const char* kQuirenPackageType = "application/vnd.quiren+zip";

struct PackageWritten {
  std::string path;
  std::uint64_t bytes = 0;
};

// The package's bytes for the document at `path`. Throws CommandError.
std::string build_quiren_package(const std::string& path);

// Builds the package and writes it to `dest` in one atomic step. `dest` may not be the document.
PackageWritten export_quiren(const std::string& path, const std::string& dest);

struct PackageImported {
  std::string document;            // the unpacked document's path
  std::vector<std::string> files;  // every file written, the document first
};

// Unpacks the package at `path` into the folder `dest` (created when missing). Every entry is
// checked first: names that escape the folder, links, oversized or over-compressed entries,
// anything but the document, its sidecar and images, and files already present are refused
// before a single file is written. Throws CommandError.
PackageImported import_quiren(const std::string& path, const std::string& dest);

}  // namespace quiren
