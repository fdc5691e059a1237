/*
 * Turns a document's path and its stored record into one library row, and that row into JSON. Name
 * and format come from the path text alone, so the disk is not touched and a row can be made for a
 * document that is gone. The record supplies the other fields.
 */
#include "library/library_entry.h"

#include <array>
#include <utility>

namespace quiren {

std::string_view path_final_component(std::string_view path) {
  auto cut = path.find_last_of("/\\");
  // A trailing separator leaves an empty name: "a/b/" is cut after index 3, where nothing follows.
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::optional<std::string> library_format_id(std::string_view path) {
  auto dot = path.rfind('.');
  // A path without a dot is looked up whole, so a file called "json" still matches; "/a.d/md"
  // yields "d/md", which does not.
  std::string_view ext_raw = dot == std::string_view::npos ? path : path.substr(dot + 1);
  // ASCII lower-casing is enough: every extension in the table is ASCII, and anything
  // else cannot match it whatever its case.
  std::string ext(ext_raw);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kTable{{
      {"md", "markdown"},
      {"markdown", "markdown"},
      {"fountain", "fountain"},
      {"txt", "plaintext"},
      {"text", "plaintext"},
      {"json", "json"},
      {"yaml", "yaml"},
      {"yml", "yaml"},
      {"csv", "csv"},
      {"tsv", "csv"},
      {"ini", "ini"},
      {"cfg", "ini"},
      {"c", "code"},
      {"h", "code"},
      {"cpp", "code"},
      {"rs", "code"},
      {"js", "code"},
      {"ts", "code"},
      {"py", "code"},
      {"go", "code"},
      {"rb", "code"},
      {"kt", "code"},
      {"swift", "code"},
  }};
  for (const auto& [key, id] : kTable)
    if (ext == key) return std::string(id);
  return std::nullopt;
}

LibraryEntry make_library_entry(const std::string& path, const QuirenMeta& meta) {
  return LibraryEntry{
      path,       std::string(path_final_component(path)), library_format_id(path), meta.last_opened, meta.open_count,
      meta.pinned};
}

Json to_json(const LibraryEntry& entry) {
  Json j = Json::object();
  j["path"] = entry.path;
  j["name"] = entry.name;
  // An absent value becomes null, so the key is there in every row.
  j["format_id"] = entry.format_id ? Json(*entry.format_id) : Json(nullptr);
  j["last_opened"] = entry.last_opened ? Json(*entry.last_opened) : Json(nullptr);
  j["open_count"] = entry.open_count;
  j["pinned"] = entry.pinned;
  return j;
}

}  // namespace quiren
