#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace quiren {

// Where a document's sidecar lives: "<folder>/.quiren/<file name>.quiren.json".
struct SidecarLocation {
  std::filesystem::path dir;   // the document's folder joined with ".quiren"
  std::filesystem::path file;  // dir / "<file name>.quiren.json"
};

// Nothing when the path has no folder part (a bare root) or no final file name ("", "/",
// a path ending in ".."). A file name that is not UTF-8 gets a sidecar of its very bytes
// followed by ".quiren.json". Separators repeated or at the
// end and "." components are skipped, so "/a/b/" and "/a/./b" both mean the document "b"
// in "/a".
std::optional<SidecarLocation> sidecar_location(std::string_view document_path);

}  // namespace quiren
