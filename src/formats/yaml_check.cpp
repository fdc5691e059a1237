#include "formats/yaml_check.h"

#include <yaml.h>

#include <stdexcept>
#include <string>
#include <unordered_set>

#include "formats/text_lines.h"
#include "util/text.h"

namespace quiren {

namespace {

// "---" at the start of a line, followed by white space or nothing: a document start, whatever
// else the line holds ("--- # note", "--- |", "--- !tag").
bool starts_document(std::string_view line) {
  if (line.substr(0, 3) != "---") return false;
  return line.size() == 3 || line[3] == ' ' || line[3] == '\t';
}

// Lines that leave no document behind when nothing else precedes the first start: blank lines,
// comments and directives.
bool is_preamble(std::string_view line) {
  std::string_view t = text::trim(line);
  return t.empty() || t.front() == '#' || line.front() == '%';
}

}  // namespace

std::size_t count_yaml_documents(std::string_view text) {
  // Mirrors the reader: each document start opens a document, and content before the first
  // one is a document of its own (a comments-only preamble is not). A "---" indented or inside
  // a line is content; at the start of a line it ends even a block scalar.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t starts = 0;
  bool content_before = false;
  for (const TextLine& line : split_lines(text)) {
    std::string_view l = line.content;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (starts_document(l))
      ++starts;
    else if (starts == 0 && !is_preamble(l))
      content_before = true;
  }
  const std::size_t count = starts + (content_before ? 1 : 0);
  return count == 0 ? 1 : count;
}

namespace {

std::string mark_text(const yaml_mark_t& m) {
  return "line " + std::to_string(m.line + 1) + " column " + std::to_string(m.column + 1);
}

// "{problem} at line L column C, {context} at line L column C", as the reader words it.
std::string describe(const yaml_parser_t& p) {
  std::string msg = p.problem ? p.problem : "unknown error";
  if (p.error == YAML_READER_ERROR) {
    msg += " at position " + std::to_string(p.problem_offset);
  } else {
    msg += " at " + mark_text(p.problem_mark);
  }
  if (p.context) {
    msg += ", ";
    msg += p.context;
    if (p.context_mark.line != p.problem_mark.line || p.context_mark.column != p.problem_mark.column)
      msg += " at " + mark_text(p.context_mark);
  }
  return msg;
}

// Deeper nesting is refused: no reader of generic values goes further, and the reader's scanner
// slows down with every open flow level, so a file of nothing but "[" would otherwise take
// minutes.
constexpr std::size_t kMaxDepth = 128;

struct Parser {
  yaml_parser_t p;
  Parser() { yaml_parser_initialize(&p); }
  ~Parser() { yaml_parser_delete(&p); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

struct Event {
  yaml_event_t e{};
  ~Event() { yaml_event_delete(&e); }
};

}  // namespace

void check_yaml(std::string_view text, YamlCheck scope) {
  Parser parser;
  yaml_parser_set_input_string(&parser.p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::size_t documents = 0;
  std::size_t depth = 0;
  std::unordered_set<std::string> anchors;
  for (;;) {
    Event ev;
    if (!yaml_parser_parse(&parser.p, &ev.e)) throw std::runtime_error(describe(parser.p));
    switch (ev.e.type) {
      case YAML_STREAM_END_EVENT:
        if (documents == 0) throw std::runtime_error("EOF while parsing a value");
        return;
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1)
          throw std::runtime_error("deserializing from YAML containing more than one document is not supported");
        anchors.clear();
        break;
      case YAML_DOCUMENT_END_EVENT:
        if (scope == YamlCheck::FirstDocument) return;
        break;
      case YAML_SCALAR_EVENT:
        if (ev.e.data.scalar.anchor) anchors.emplace(reinterpret_cast<const char*>(ev.e.data.scalar.anchor));
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        --depth;
        break;
      case YAML_SEQUENCE_START_EVENT:
        if (++depth > kMaxDepth) throw std::runtime_error("recursion limit exceeded at " + mark_text(ev.e.start_mark));
        if (ev.e.data.sequence_start.anchor)
          anchors.emplace(reinterpret_cast<const char*>(ev.e.data.sequence_start.anchor));
        break;
      case YAML_MAPPING_START_EVENT:
        if (++depth > kMaxDepth) throw std::runtime_error("recursion limit exceeded at " + mark_text(ev.e.start_mark));
        if (ev.e.data.mapping_start.anchor)
          anchors.emplace(reinterpret_cast<const char*>(ev.e.data.mapping_start.anchor));
        break;
      case YAML_ALIAS_EVENT:
        if (!anchors.count(reinterpret_cast<const char*>(ev.e.data.alias.anchor)))
          throw std::runtime_error("unknown anchor at " + mark_text(ev.e.start_mark));
        break;
      default:
        break;
    }
  }
}

}  // namespace quiren
