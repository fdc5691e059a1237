/*
 * Builds the tree of documents below a folder in three passes, and turns such a tree into JSON.
 * The first pass walks the folders, makes the nodes and queues the path of each file it keeps; the
 * second reads the previews of the queued files, on several threads when there are many; the third
 * walks the finished nodes and hands out the previews by position. Nothing but the shared order
 * ties a preview to its node, so the passes must run in this sequence.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <thread>

#include "documents/tree.h"
#include "platform/path_text.h"
#include "util/fs.h"

namespace quiren {

void to_json(Json& j, const TreeNode& node) {
  j = Json::object();
  j["name"] = node.name;
  j["path"] = node.path;
  j["is_dir"] = node.is_dir;
  j["children"] = Json::array();
  for (const auto& c : node.children) j["children"].push_back(c);
  j["format_id"] = node.format_id ? Json(*node.format_id) : Json(nullptr);
  j["preview"] = node.preview ? Json(*node.preview) : Json(nullptr);
}

// Member names and their order are spelled out by hand, so a change to to_json has to be made here
// too. A file takes the same recursion with no children and gets "[]".
void append_tree_json(std::string& out, const std::vector<TreeNode>& nodes) {
  out.push_back('[');
  bool first = true;
  for (const auto& node : nodes) {
    if (!first) out.push_back(',');
    first = false;
    out += "{\"name\":";
    json_out::append_string(out, node.name);
    out += ",\"path\":";
    json_out::append_string(out, node.path);
    out += node.is_dir ? ",\"is_dir\":true,\"children\":" : ",\"is_dir\":false,\"children\":";
    append_tree_json(out, node.children);
    out += ",\"format_id\":";
    if (node.format_id) {
      json_out::append_string(out, *node.format_id);
    } else {
      out += "null";
    }
    out += ",\"preview\":";
    if (node.preview) {
      json_out::append_string(out, *node.preview);
    } else {
      out += "null";
    }
    out.push_back('}');
  }
  out.push_back(']');
}

namespace {

// Build output, tooling caches and version-control folders: never documents.
constexpr std::array<std::string_view, 11> kSkippedNames = {
    "node_modules", "__pycache__", "target", "build", "dist", "_site", ".git", ".svn", ".hg", ".next", ".nuxt"};

// Applies to files and folders alike, by exact bytes: a file called "build" is left out, "Build"
// is not.
bool skipped(std::string_view name) {
  if (!name.empty() && name.front() == '.') return true;
  return std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end();
}

struct Entry {
  std::string name;  // bytes as listed
  bool is_dir;
};

// A real folder, never a link to one.
bool is_folder(const std::string& dir, const dirent* e) {
  if (e->d_type == DT_DIR) return true;
  // Some file systems do not report the type, and only then is lstat needed. It looks at the link
  // itself, so a link to a folder counts as a file here.
  if (e->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::lstat(fs::join_path(dir, e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<Entry> list_folder(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) fs::throw_errno(errno);
  std::vector<Entry> entries;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(Entry{std::string(name), is_folder(dir, e)});
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.name < b.name;  // raw bytes, case-sensitive: "Zeta" before "alpha"
  });
  return entries;
}

class Scanner {
 public:
  Scanner(const FormatRegistry& registry, const std::vector<std::string>& filter)
      : registry_(registry), filter_(filter) {}

  // `fs_dir` holds the bytes to open; `shown_dir` the path as the page gets it.
  std::vector<TreeNode> scan(const std::string& fs_dir, const std::string& shown_dir) {
    std::vector<TreeNode> nodes;
    for (const Entry& e : list_folder(fs_dir)) {
      if (skipped(e.name)) continue;
      std::string fs_path = fs::join_path(fs_dir, e.name);
      std::string shown_path = fs::join_path(shown_dir, path_for_page(e.name));
      if (e.is_dir) {
        auto children = scan(fs_path, shown_path);
        // A dropped folder has queued no preview paths, since any file kept below it would have
        // made it non-empty, so the queue still matches the tree.
        if (children.empty()) continue;
        nodes.push_back(TreeNode{lossy_utf8(e.name), std::move(shown_path), true, std::move(children), {}, {}});
        continue;
      }
      const FormatDescriptor* format = registry_.detect(fs_path);
      if (!format || std::find(filter_.begin(), filter_.end(), format->id) == filter_.end()) continue;
      nodes.push_back(
          TreeNode{lossy_utf8(e.name), std::move(shown_path), false, {}, std::string(format->id), std::nullopt});
      // Previews are read afterwards, in parallel; files enter this list in the same order
      // as a walk of the finished tree meets them.
      preview_paths_.push_back(std::move(fs_path));
    }
    return nodes;
  }

  void read_previews() {
    // Sized before the threads start: each then writes only the slots whose index it drew, with no
    // lock and no reallocation under the others.
    previews_.resize(preview_paths_.size());
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound.
    std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    // One thread for each 64 files begun: 130 files give (130 + 63) / 64 = 3. No files give 0, and
    // the calling thread's own work() then finds nothing to do.
    threads = std::min(threads, (preview_paths_.size() + 63) / 64);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i = next++; i < preview_paths_.size(); i = next++)
        previews_[i] = file_preview(preview_paths_[i]);
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
  }

  // Must meet the files in the order scan() queued them: sorting or filtering `nodes` in between
  // would give files the wrong previews. `attached_` runs on through the recursion and is not
  // reset, so this works once per scan.
  void attach_previews(std::vector<TreeNode>& nodes) {
    for (auto& node : nodes) {
      if (node.is_dir)
        attach_previews(node.children);
      else
        node.preview = std::move(previews_[attached_++]);
    }
  }

 private:
  const FormatRegistry& registry_;
  const std::vector<std::string>& filter_;
  std::vector<std::string> preview_paths_;
  std::vector<std::optional<std::string>> previews_;
  std::size_t attached_ = 0;
};

}  // namespace

bool tree_skips_name(std::string_view name) {
  return skipped(name);
}

std::vector<TreeNode> scan_tree(const FormatRegistry& registry, const std::string& folder,
                                const std::vector<std::string>& filter) {
  Scanner scanner(registry, filter);
  auto nodes = scanner.scan(path_from_page(folder), folder);
  scanner.read_previews();
  scanner.attach_previews(nodes);
  return nodes;
}

}  // namespace quiren
