#include "formats/registry.h"

#include "formats/parsers.h"
#include "util/text.h"
#include "util/utf8.h"

namespace quiren {

void require_utf8(std::string_view bytes, std::string_view prefix) {
  if (auto err = utf8::validate(bytes)) throw FormatError::encoding(std::string(prefix) + err->describe());
}

namespace {

using ParseFn = ParsedContent (*)(std::string_view, std::string_view);

class TableFormat final : public FormatParser {
 public:
  TableFormat(std::string_view id, std::string_view name, std::vector<std::string_view> exts, std::string_view icon,
              ParseFn fn)
      : id_(id), name_(name), exts_(std::move(exts)), icon_(icon), fn_(fn) {}

  std::string_view id() const override { return id_; }
  std::string_view name() const override { return name_; }
  const std::vector<std::string_view>& extensions() const override { return exts_; }
  std::string_view icon() const override { return icon_; }
  ParsedContent parse(std::string_view bytes, std::string_view path) const override { return fn_(bytes, path); }

 private:
  std::string_view id_, name_;
  std::vector<std::string_view> exts_;
  std::string_view icon_;
  ParseFn fn_;
};

}  // namespace

FormatRegistry::FormatRegistry() {
  auto add = [this](std::string_view id, std::string_view name, std::vector<std::string_view> exts,
                    std::string_view icon, ParseFn fn) {
    parsers_.push_back(std::make_unique<TableFormat>(id, name, std::move(exts), icon, fn));
  };
  add("plaintext", "Plain Text", {"txt", "text", "log"}, "file-text", parse_plaintext);
  add("markdown", "Markdown", {"md", "markdown", "mdown", "mkd"}, "file-text", parse_markdown);
  add("csv", "CSV", {"csv", "tsv"}, "table", parse_csv);
  add("json", "JSON", {"json", "jsonl", "geojson"}, "braces", parse_json);
  add("yaml", "YAML", {"yaml", "yml"}, "file-code", parse_yaml);
  add("fountain", "Fountain", {"fountain", "spmd"}, "clapperboard", parse_fountain);
  add("ini", "INI", {"ini", "cfg", "conf", "properties", "env"}, "settings", parse_ini);
  add("code", "Source Code",
      {"rs",    "js",   "jsx",   "ts",    "tsx",  "mjs",   "cjs",   "py",    "pyi",        "go",
       "java",  "kt",   "kts",   "c",     "h",    "cpp",   "cxx",   "cc",    "hpp",        "hxx",
       "cs",    "swift", "rb",   "php",   "sh",   "bash",  "zsh",   "fish",  "sql",        "css",
       "scss",  "sass", "less",  "html",  "htm",  "xml",   "xhtml", "svg",   "dart",       "lua",
       "r",     "pl",   "pm",    "ex",    "exs",  "erl",   "hs",    "scala", "zig",        "toml",
       "dockerfile", "makefile", "proto", "graphql", "gql", "vim", "el", "clj", "cljs", "rkt"},
      "code", parse_code);
}

std::optional<std::string> path_extension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = name.substr(dot + 1);
  if (!utf8::is_valid(ext)) return std::nullopt;
  return text::to_lower(ext);
}

const FormatParser* FormatRegistry::detect(std::string_view path) const {
  auto ext = path_extension(path);
  if (!ext) return nullptr;
  for (const auto& p : parsers_)
    for (auto e : p->extensions())
      if (e == *ext) return p.get();
  return nullptr;
}

const FormatParser* FormatRegistry::by_id(std::string_view id) const {
  for (const auto& p : parsers_)
    if (p->id() == id) return p.get();
  return nullptr;
}

Json FormatRegistry::infos() const {
  Json out = Json::array();
  for (const auto& p : parsers_) {
    Json info = Json::object();
    info["id"] = p->id();
    info["name"] = p->name();
    Json exts = Json::array();
    for (auto e : p->extensions()) exts.push_back(e);
    info["extensions"] = std::move(exts);
    info["icon"] = p->icon();
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace quiren
