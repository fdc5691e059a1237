/*
 * Rewrites JSON text straight from the source bytes by recursive descent, without building a tree.
 * The first byte of a value picks its writer: an object takes its members from the index, in the
 * index's order, while an array is walked in place, so each value hands back the position after
 * it. Strings and numbers go through the same code for a whole document and for a single token.
 * The text must already have been checked, since the walk does not test for its end or for bad
 * syntax.
 */
#include "formats/json_writer.h"

#include "formats/json_lexer.h"

namespace quiren::json {

namespace {

// Holds a view and references, so the text, the index and the output must outlive the writer.
class Writer {
 public:
  Writer(std::string_view text, const Index& index, std::string& out) : t_(text), idx_(index), out_(out) {}

  // Writes the value at `pos` (no white space before it) and returns the position after it.
  std::size_t value(std::size_t pos, unsigned indent) {
    switch (t_[pos]) {
      case '{':
        return object(pos, indent);
      case '[':
        return array(pos, indent);
      case '"':
        return string(pos);
      // In checked text the first letter settles which literal this is, so its length is added
      // without comparing the rest.
      case 't':
        out_.append("true");
        return pos + 4;
      case 'f':
        out_.append("false");
        return pos + 5;
      case 'n':
        out_.append("null");
        return pos + 4;
      default:
        return number(pos);
    }
  }

  std::size_t string_at(std::size_t pos) { return string(pos); }
  std::size_t number_at(std::size_t pos) { return number(pos); }

 private:
  // Needs no end test in checked text: wherever this is called, a token still follows.
  std::size_t skip_space(std::size_t pos) const {
    while (is_json_space(t_[pos])) ++pos;
    return pos;
  }

  void newline(unsigned indent) {
    out_.push_back('\n');
    out_.append(indent, ' ');
  }

  std::size_t object(std::size_t pos, unsigned indent) {
    const Index::Object& obj = idx_.object_at(pos);
    if (obj.count == 0) {
      out_.append("{}");
      return obj.end;
    }
    out_.push_back('{');
    for (std::size_t m = 0; m < obj.count; ++m) {
      if (m) out_.push_back(',');
      newline(indent + 2);
      std::size_t p = string(idx_.member_starts[obj.first + m]);
      p = skip_space(skip_space(p) + 1);  // past the colon
      out_.append(": ");
      // The returned position is dropped because the next member in index order may lie anywhere
      // in the object; the object's end comes from the index too.
      value(p, indent + 2);
    }
    newline(indent);
    out_.push_back('}');
    return obj.end;
  }

  std::size_t array(std::size_t pos, unsigned indent) {
    std::size_t p = skip_space(pos + 1);
    if (t_[p] == ']') {
      out_.append("[]");
      return p + 1;
    }
    out_.push_back('[');
    for (bool first = true;; first = false) {
      if (!first) out_.push_back(',');
      newline(indent + 2);
      // Elements keep their file order, so the next one is found from where this value ended.
      p = skip_space(value(p, indent + 2));
      if (t_[p] == ']') break;
      p = skip_space(p + 1);  // past the comma
    }
    newline(indent);
    out_.push_back(']');
    return p + 1;
  }

  std::size_t string(std::size_t pos) {
    std::size_t end;
    if (plain_string(t_, pos, end)) {
      // No escapes and no control characters: the bytes are already in written form.
      out_.append(t_.substr(pos, end - pos + 1));
      return end + 1;
    }
    scratch_.clear();
    read_string(t_, pos, &scratch_);
    append_escaped(scratch_);
    return pos;
  }

  void append_escaped(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_.push_back('"');
    for (char c : s) {
      // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the
      // control-character test below without this cast.
      auto u = static_cast<unsigned char>(c);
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

  std::size_t number(std::size_t pos) {
    std::size_t start = pos;
    double value = 0;
    // Integers are copied as text because a double would lose digits: 9007199254740993 would come
    // back ending in 2.
    if (read_number(t_, pos, value) == NumberKind::Integer)
      out_.append(t_.substr(start, pos - start));
    else
      append_double(out_, value);
    return pos;
  }

  std::string_view t_;
  const Index& idx_;
  std::string& out_;
  std::string scratch_;
};

}  // namespace

// Strings and numbers need no index; the writer is shared so every view prints them alike.
const Index kNoIndex{};

std::size_t append_string_token(std::string& out, std::string_view text, std::size_t pos) {
  Writer writer(text, kNoIndex, out);
  return writer.string_at(pos);
}

std::size_t append_number_token(std::string& out, std::string_view text, std::size_t pos) {
  Writer writer(text, kNoIndex, out);
  return writer.number_at(pos);
}

std::string write_sorted(std::string_view text, const Index& index) {
  std::string out;
  // Half as much again leaves room for indentation; the string still grows if that is too little.
  out.reserve(text.size() + text.size() / 2);
  Writer(text, index, out).value(index.value_start, 0);
  return out;
}

}  // namespace quiren::json
