#include "formats/json_file_order.h"

#include <stdexcept>

#include "formats/format.h"
#include "formats/format_error.h"
#include "formats/json_index.h"
#include "formats/json_lexer.h"

namespace quiren::json {

namespace {

class FileOrderWriter {
 public:
  FileOrderWriter(std::string_view text, std::string& out) : t_(text), out_(out) {}

  // Writes the value at `pos` (no white space before it) and returns the position after it.
  std::size_t value(std::size_t pos, unsigned indent) {
    switch (t_[pos]) {
      case '{':
        return block(pos, indent, '}');
      case '[':
        return block(pos, indent, ']');
      case '"':
        return string(pos);
      default:
        return literal(pos);
    }
  }

 private:
  std::size_t skip_space(std::size_t pos) const {
    while (pos < t_.size() && is_json_space(t_[pos])) ++pos;
    return pos;
  }

  void newline(unsigned indent) {
    out_.push_back('\n');
    out_.append(indent, ' ');
  }

  // An object or an array: members are written in the order the text holds them.
  std::size_t block(std::size_t pos, unsigned indent, char close) {
    std::size_t p = skip_space(pos + 1);
    if (t_[p] == close) {
      out_.push_back(t_[pos]);
      out_.push_back(close);
      return p + 1;
    }
    out_.push_back(t_[pos]);
    for (bool first = true;; first = false) {
      if (!first) out_.push_back(',');
      newline(indent + 2);
      if (close == '}') {
        p = skip_space(string(p));
        p = skip_space(p + 1);  // past the colon
        out_.append(": ");
      }
      p = skip_space(value(p, indent + 2));
      if (t_[p] == close) break;
      p = skip_space(p + 1);  // past the comma
    }
    newline(indent);
    out_.push_back(close);
    return p + 1;
  }

  std::size_t string(std::size_t pos) {
    std::size_t end = 0;
    if (plain_string(t_, pos, end)) {
      out_.append(t_.substr(pos, end - pos + 1));
      return end + 1;
    }
    // Escapes are written in one normal form, as in the sorted view, so both views show a
    // string the same way.
    scratch_.clear();
    std::size_t after = pos;
    read_string(t_, after, &scratch_);
    append_escaped(scratch_);
    return after;
  }

  void append_escaped(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_.push_back('"');
    for (char c : s) {
      const auto u = static_cast<unsigned char>(c);
      switch (c) {
        case '"':
          out_.append("\\\"");
          break;
        case '\\':
          out_.append("\\\\");
          break;
        case '\b':
          out_.append("\\b");
          break;
        case '\f':
          out_.append("\\f");
          break;
        case '\n':
          out_.append("\\n");
          break;
        case '\r':
          out_.append("\\r");
          break;
        case '\t':
          out_.append("\\t");
          break;
        default:
          if (u < 0x20) {
            out_.append("\\u00");
            out_.push_back(kHex[u >> 4]);
            out_.push_back(kHex[u & 15]);
          } else {
            out_.push_back(c);
          }
      }
    }
    out_.push_back('"');
  }

  // true, false, null or a number: copied as written (a number keeps every digit the file gave).
  std::size_t literal(std::size_t pos) {
    std::size_t end = pos;
    while (end < t_.size() && !is_json_space(t_[end]) && t_[end] != ',' && t_[end] != ']' && t_[end] != '}') ++end;
    out_.append(t_.substr(pos, end - pos));
    return end;
  }

  std::string_view t_;
  std::string& out_;
  std::string scratch_;
};

}  // namespace

std::string write_file_order(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_json_space(text[start])) ++start;
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  if (start < text.size()) FileOrderWriter(text, out).value(start, 0);
  return out;
}

Json file_order_data(std::string_view bytes) {
  require_utf8(bytes);
  unsigned depth = 0;
  try {
    // The same check as the sorted view, so a text is accepted or refused the same way in both.
    depth = index_document(bytes).depth;
  } catch (const std::runtime_error& e) {
    throw FormatError::parse(std::string("Invalid JSON: ") + e.what());
  }
  Json data = Json::object();
  data["raw"] = write_file_order(bytes);
  data["size_bytes"] = bytes.size();
  data["depth"] = depth;
  return data;
}

}  // namespace quiren::json
