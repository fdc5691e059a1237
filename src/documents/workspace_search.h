#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "formats/registry.h"

namespace quiren {

// One line of a document that holds the query. `start`/`end` are the first match's place in
// `text`, counted in UTF-16 code units as the page's strings count.
struct SearchMatch {
  std::string path;           // absolute, as the tree shows it
  std::string relative_path;  // from the workspace folder, "/"-separated
  std::uint32_t line = 0;     // 1-based
  std::string text;           // the line, cut around the match when it is very long
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

struct SearchRequest {
  std::string query;
  std::vector<std::string> roots;  // workspace folders to search
  std::uint32_t limit = 200;       // matching lines in all
  bool case_sensitive = false;     // otherwise ASCII letters fold; other letters match exactly
  std::uint64_t size_limit = 16ull * 1024 * 1024;
};

struct SearchResult {
  std::vector<SearchMatch> matches;  // in tree order (folder by folder, files by name)
  std::uint32_t files_searched = 0;
  std::vector<std::string> skipped_large;    // relative paths of files over the size limit
  std::vector<std::string> skipped_invalid;  // relative paths of files that are not UTF-8
  std::vector<std::string> skipped_unreadable;
  bool truncated = false;  // the limit was reached; later files or lines were not searched
  bool cancelled = false;  // a newer search started
};

// Searches the readable files under `request.roots`: only files whose format `filter_for`
// allows for that root (as the tree shows them), hidden and build folders left out, links to
// folders never entered, a linked file only when it resolves inside its root. `on_file` gets
// each file's matches as soon as they are found (from worker threads, one call at a time);
// `cancelled` is polled between files and stops the search early.
SearchResult search_workspace(const FormatRegistry& registry, const SearchRequest& request,
                              const std::function<std::vector<std::string>(const std::string&)>& filter_for,
                              const std::function<void(const std::vector<SearchMatch>&)>& on_file,
                              const std::function<bool()>& cancelled);

void to_json(Json& j, const SearchMatch& m);
// The same JSON text as to_json gives, written straight into `out`: a result can hold a
// hundred thousand lines. The fields are written without the enclosing braces.
void append_search_match_json(std::string& out, const SearchMatch& m);
void append_search_result_fields(std::string& out, const SearchResult& r);
void to_json(Json& j, const SearchResult& r);

}  // namespace quiren
