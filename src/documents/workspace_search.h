#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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

// One file's matching lines as the search finds them: views of the storage of the thread that
// searched the file (a SearchPool), so a file with matches costs no allocation of its own, and
// a worker never waits on the one heap the hosts share. Each hit's shown line is a range of
// `texts`. `match(i)` gives hit `i` as a SearchMatch.
struct FileMatches {
  struct Hit {
    std::uint32_t line = 0;
    std::uint32_t start = 0;  // UTF-16 units, as SearchMatch
    std::uint32_t end = 0;
    std::size_t text_begin = 0;  // the shown line's bytes in `texts`
    std::size_t text_size = 0;
  };
  std::string_view path;
  std::string_view relative_path;
  std::span<const Hit> hits;
  std::string_view texts;

  std::string_view text(const Hit& hit) const { return texts.substr(hit.text_begin, hit.text_size); }
  SearchMatch match(std::size_t i) const;
  std::vector<SearchMatch> matches() const;
};

// What one searching thread found, for all the files it searched: the hits, then the shown
// lines and the matching files' paths end to end in one text.
struct SearchPool {
  std::vector<FileMatches::Hit> hits;
  std::string texts;
};

// The whole search in the compact form: the files that hold matches, in tree order, with no
// more hits in all than the request's limit. `files` point into `pools`, which the result
// owns (a pool never moves, so the views stay good when the result is moved).
struct SearchFound {
  std::vector<FileMatches> files;
  std::vector<std::unique_ptr<SearchPool>> pools;
  std::uint32_t files_searched = 0;
  std::vector<std::string> skipped_large;
  std::vector<std::string> skipped_invalid;
  std::vector<std::string> skipped_unreadable;
  bool truncated = false;
  bool cancelled = false;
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
SearchFound find_in_workspace(const FormatRegistry& registry, const SearchRequest& request,
                              const std::function<std::vector<std::string>(const std::string&)>& filter_for,
                              const std::function<void(const FileMatches&)>& on_file,
                              const std::function<bool()>& cancelled);

// The same search with every match as a SearchMatch.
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
SearchResult to_search_result(SearchFound found);
// The same text as append_search_result_fields writes for to_search_result(found), written
// straight from the compact form: each file's path members are escaped once for all its lines,
// and a large result is written on several threads into room reserved once, with
// `room_after` bytes more for what the caller appends after it.
void append_search_found_fields(std::string& out, const SearchFound& found, std::size_t room_after = 0);

}  // namespace quiren
