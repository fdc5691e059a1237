/*
 * Maps file paths and ids to format descriptors held in one constant table, and lists that table
 * as JSON. A path is first reduced to its lower-cased extension, which is compared with the
 * formats' lists in table order; an id is compared directly. The registry holds only a span over
 * the static table, so the descriptor pointers it hands out stay valid for the whole run and are
 * not the caller's to free.
 */
#include "formats/registry.h"

#include "formats/parsers.h"
#include "util/text.h"
#include "util/utf8.h"

namespace quiren {

// The prefix goes in front of the validator's description, so a parser can word its own opening;
// valid input passes without effect.
void require_utf8(std::string_view bytes, std::string_view prefix) {
  if (auto err = utf8::validate(bytes)) throw FormatError::encoding(std::string(prefix) + err->describe());
}

namespace {

// Entries in these lists are lower case and have no dot, because detect compares them for equality
// with path_extension's result; "TXT" or ".txt" here would never match.
constexpr std::string_view kPlaintext[] = {"txt", "text", "log"};
constexpr std::string_view kMarkdown[] = {"md", "markdown", "mdown", "mkd"};
constexpr std::string_view kCsv[] = {"csv", "tsv"};
constexpr std::string_view kJson[] = {"json", "jsonl", "geojson"};
constexpr std::string_view kYaml[] = {"yaml", "yml"};
constexpr std::string_view kFountain[] = {"fountain", "spmd"};
constexpr std::string_view kIni[] = {"ini", "cfg", "conf", "properties", "env"};
constexpr std::string_view kCode[] = {
    "rs",    "js",   "jsx",        "ts",       "tsx",   "mjs",     "cjs",  "py",   "pyi",  "go",    "java", "kt",
    "kts",   "c",    "h",          "cpp",      "cxx",   "cc",      "hpp",  "hxx",  "cs",   "swift", "rb",   "php",
    "sh",    "bash", "zsh",        "fish",     "sql",   "css",     "scss", "sass", "less", "html",  "htm",  "xml",
    "xhtml", "svg",  "dart",       "lua",      "r",     "pl",      "pm",   "ex",   "exs",  "erl",   "hs",   "scala",
    "zig",   "toml", "dockerfile", "makefile", "proto", "graphql", "gql",  "vim",  "el",   "clj",   "cljs", "rkt"};

// The eight formats in the order the page lists them.
const FormatDescriptor kFormats[] = {
    // Texts and sources past a size come back as their head; the views page through the rest.
    {"plaintext", "Plain Text", kPlaintext, "file-text", parse_plaintext, parse_plaintext_stream},
    {"markdown", "Markdown", kMarkdown, "file-text", parse_markdown},
    // A CSV table shows at most its first records, so a large file need not be held whole.
    {"csv", "CSV", kCsv, "table", parse_csv, parse_csv_stream},
    {"json", "JSON", kJson, "braces", parse_json},
    {"yaml", "YAML", kYaml, "file-code", parse_yaml},
    {"fountain", "Fountain", kFountain, "clapperboard", parse_fountain},
    {"ini", "INI", kIni, "settings", parse_ini},
    {"code", "Source Code", kCode, "code", parse_code, parse_code_stream},
};

}  // namespace

FormatRegistry::FormatRegistry() : formats_(kFormats) {}

std::optional<std::string> path_extension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // With trailing slashes gone, "docs/Notes.MD/" gives the name "Notes.MD" and then "md", and
  // "a.tar.gz" gives "gz". The path "/" keeps its one slash, so its name is empty.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = name.substr(dot + 1);
  if (!utf8::is_valid(ext)) return std::nullopt;
  return text::to_lower(ext);
}

const FormatDescriptor* FormatRegistry::detect(std::string_view path) const {
  auto ext = path_extension(path);
  if (!ext) return nullptr;
  // A name such as "notes." arrives with an empty extension, which no list holds, so it ends in
  // null too.
  for (const FormatDescriptor& f : formats_)
    for (auto e : f.extensions)
      if (e == *ext) return &f;
  return nullptr;
}

const FormatDescriptor* FormatRegistry::by_id(std::string_view id) const {
  for (const FormatDescriptor& f : formats_)
    if (f.id == id) return &f;
  return nullptr;
}

Json FormatRegistry::infos() const {
  Json out = Json::array();
  for (const FormatDescriptor& f : formats_) {
    Json info = Json::object();
    info["id"] = f.id;
    info["name"] = f.name;
    Json exts = Json::array();
    for (auto e : f.extensions) exts.push_back(e);
    info["extensions"] = std::move(exts);
    info["icon"] = f.icon;
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace quiren
