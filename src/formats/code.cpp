/*
 * Turns source code into "Code" content: the text, its line count and a language name looked up
 * from the path's extension. One route takes the complete text, the other pulls chunks and keeps
 * no more than a capped head, so a huge file does not have to be held whole. Both fill the same
 * basic fields, and the streamed route adds two more when it had to cut.
 */
#include <array>
#include <utility>

#include "formats/format.h"
#include "formats/parsers.h"
#include "formats/registry.h"
#include "formats/text_index.h"
#include "util/text.h"

namespace quiren {

std::string_view code_language(std::string_view ext) {
  // The size has to match the number of rows. With too few rows the rest would be empty pairs, and
  // a path without an extension would match one and get an empty language instead of "text".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 60> kLanguages{{
      {"rs", "rust"},
      {"js", "javascript"},
      {"mjs", "javascript"},
      {"cjs", "javascript"},
      {"ts", "typescript"},
      {"jsx", "jsx"},
      {"tsx", "tsx"},
      {"py", "python"},
      {"pyi", "python"},
      {"go", "go"},
      {"java", "java"},
      {"kt", "kotlin"},
      {"kts", "kotlin"},
      {"c", "c"},
      {"h", "c"},
      {"cpp", "cpp"},
      {"cxx", "cpp"},
      {"cc", "cpp"},
      {"hpp", "cpp"},
      {"hxx", "cpp"},
      {"cs", "csharp"},
      {"swift", "swift"},
      {"rb", "ruby"},
      {"php", "php"},
      {"sh", "bash"},
      {"bash", "bash"},
      {"zsh", "bash"},
      {"fish", "bash"},
      {"sql", "sql"},
      {"css", "css"},
      {"scss", "scss"},
      {"sass", "scss"},
      {"less", "less"},
      {"html", "html"},
      {"htm", "html"},
      {"xhtml", "html"},
      {"xml", "xml"},
      {"svg", "xml"},
      {"dart", "dart"},
      {"lua", "lua"},
      {"r", "r"},
      {"pl", "perl"},
      {"pm", "perl"},
      {"ex", "elixir"},
      {"exs", "elixir"},
      {"erl", "erlang"},
      {"hs", "haskell"},
      {"scala", "scala"},
      {"zig", "zig"},
      {"toml", "toml"},
      {"dockerfile", "dockerfile"},
      {"makefile", "makefile"},
      {"proto", "protobuf"},
      {"graphql", "graphql"},
      {"gql", "graphql"},
      {"vim", "viml"},
      {"el", "lisp"},
      {"clj", "clojure"},
      {"cljs", "clojure"},
      {"rkt", "racket"},
  }};
  // The comparison is exact, so the extension has to come in lower case and without its dot: "py"
  // gives "python", while ".py" or "PY" falls through to "text".
  for (const auto& [e, lang] : kLanguages)
    if (e == ext) return lang;
  return "text";
}

ParsedContent parse_code(std::string_view bytes, std::string_view path) {
  require_utf8(bytes);
  auto ext = path_extension(path);
  Json data = Json::object();
  // A path without an extension looks up an empty string. The returned view points into the static
  // table, so it outlives the temporary.
  data["language"] = code_language(ext ? *ext : std::string());
  data["raw"] = std::string(bytes);
  data["line_count"] = text::line_count(bytes);
  return {"Code", std::move(data)};
}

ParsedContent parse_code_stream(const ChunkSource& next, std::string_view path) {
  TextHead head = read_text_head(next, kTextReplyCap);
  auto ext = path_extension(path);
  Json data = Json::object();
  data["language"] = code_language(ext ? *ext : std::string());
  data["raw"] = std::move(head.head);
  data["line_count"] = head.line_count;
  // These keys appear only when the text was cut, so a reader can take their absence to mean that
  // "raw" is complete.
  if (head.truncated) {
    data["truncated"] = true;
    data["total_bytes"] = head.total_bytes;
  }
  return {"Code", std::move(data)};
}

}  // namespace quiren
