#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "formats/registry.h"
#include "util/json_out.h"

namespace quiren {

// A node in the directory tree. Files carry their detected format and a short preview;
// folders carry their (never empty) children.
struct TreeNode {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::vector<TreeNode> children;
  std::optional<std::string> format_id;
  std::optional<std::string> preview;
};

void to_json(Json& j, const TreeNode& node);
// Appends the JSON array of `nodes`: the same bytes as the compact form of their to_json, written
// directly (a workspace of 20 000 files would otherwise be built as 20 000 Json objects first).
void append_tree_json(std::string& out, const std::vector<TreeNode>& nodes);

// Two path strings name the same folder when their components match: "/" and "\" both
// separate, and repeated or trailing separators make no difference.
bool same_folder_path(std::string_view a, std::string_view b);

// The format ids shown in `folder`: the list of the first workspace entry for that folder
// when it has one, otherwise the global list.
std::vector<std::string> format_filter(const QuirenConfig& config, std::string_view folder);

// The preview of a file's text: its first 200 characters, line by line without leading "#"
// and surrounding white space, joined with "\n".
std::string preview_of_text(std::string_view text);

// The preview of a file, or nothing when it cannot be read or is not UTF-8 as a whole. Reads
// in fixed-size pieces, so a huge log costs time but not memory. Only regular files are
// read: a named pipe or a device behind a link would otherwise block the scan or never end.
std::optional<std::string> file_preview(const std::string& fs_path);

// Names the tree never lists: hidden entries (a leading ".") and build or tool folders.
bool tree_skips_name(std::string_view name);

// Lists `folder` recursively: sorted (folders first, then by the name's bytes), hidden and
// build folders left out, files whose format is not in `filter` left out, empty folders
// dropped, links never descended into. Throws fs::IoError when any folder cannot be listed.
std::vector<TreeNode> scan_tree(const FormatRegistry& registry, const std::string& folder,
                                const std::vector<std::string>& filter);

}  // namespace quiren
