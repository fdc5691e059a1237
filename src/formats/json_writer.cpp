#include "formats/json_writer.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "formats/json_lexer.h"

namespace quiren::json {

namespace {

constexpr std::size_t kNoOffset = std::numeric_limits<std::size_t>::max();

inline bool is_decimal_digit(std::string_view t, std::size_t i) {
  return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

// The end of the (checked) number at `pos` when it is written already as the writer would
// write it, else 0. That is an integer of up to 18 digits other than -0, and a decimal fraction
// without exponent or final zero of at most 15 significant digits, with fewer than 16 before
// the point and fewer than 5 zeros after "0.": a double reads such a decimal back exactly, so
// its shortest form has these same digits, which the normal form then prints as they stand.
std::size_t written_number_end(std::string_view t, std::size_t pos) {
  std::size_t i = pos;
  if (t[i] == '-') ++i;
  const std::size_t int_start = i;
  while (is_decimal_digit(t, i)) ++i;
  const std::size_t int_digits = i - int_start;
  const bool zero_int = t[int_start] == '0';
  if (i == t.size() || (t[i] != '.' && t[i] != 'e' && t[i] != 'E')) {
    if (int_digits > 18 || (zero_int && int_start != pos)) return 0;
    return i;
  }
  if (t[i] != '.') return 0;
  const std::size_t frac_start = ++i;
  while (is_decimal_digit(t, i)) ++i;
  if (t[i - 1] == '0' || (i < t.size() && (t[i] == 'e' || t[i] == 'E'))) return 0;
  std::size_t significant = 0;
  if (zero_int) {
    std::size_t zeros = 0;
    while (t[frac_start + zeros] == '0') ++zeros;  // ends: the last digit is not a zero
    if (zeros >= 5) return 0;
    significant = i - frac_start - zeros;
  } else {
    significant = int_digits + (i - frac_start);
  }
  return significant <= 15 ? i : 0;
}

// Writes the sorted layout. With kLiteral it writes that layout as the body of a JSON string
// literal instead (line breaks as \n, quotes as \", backslashes doubled): the same bytes a
// string escaper would make of the plain layout, without the plain layout ever being held.
template <bool kLiteral>
class Writer {
 public:
  Writer(std::string_view text, const Index& index, std::string& out) : t_(text), idx_(index), out_(out) {}

  // Asks to be told, as the writing goes on, the offset below which the text will not be read
  // again.
  void report_consumed(const ConsumedReports* consumed) {
    consumed_ = consumed;
    suffix_.resize(kMaxDepth + 1);  // never again: object() holds on to its level's entry
  }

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
    if constexpr (kLiteral)
      out_.append("\\n");
    else
      out_.push_back('\n');
    out_.append(indent, ' ');
  }

  void quote() {
    if constexpr (kLiteral) out_.push_back('\\');
    out_.push_back('"');
  }

  // What the writer still has to read lies at or after `next` (where it goes on from) and at
  // or after the earliest member still to come of every object it is in: those members come
  // later in key order but may stand earlier in the text.
  void maybe_consumed(std::size_t next) {
    if (consumed_ == nullptr || next < reported_ + consumed_->step || next == kNoOffset) return;
    std::size_t low = next;
    for (std::size_t f : pending_) low = std::min(low, f);
    if (low < reported_ + consumed_->step) return;
    reported_ = low;
    consumed_->report(low);
  }

  std::size_t object(std::size_t pos, unsigned indent) {
    const Index::Object& obj = idx_.object_at(pos, next_object_);
    if (obj.count == 0) {
      out_.append("{}");
      return obj.end;
    }
    const std::size_t* starts = idx_.member_starts.data() + obj.first;
    std::vector<std::size_t>* later = nullptr;  // the earliest start of the members after each
    if (consumed_ != nullptr) {
      later = &suffix_[depth_];
      later->resize(obj.count);
      std::size_t low = kNoOffset;
      for (std::size_t m = obj.count; m-- > 0;) {
        (*later)[m] = low;
        low = std::min(low, starts[m]);
      }
      pending_.push_back(low);  // before the first member: all of them
    }
    ++depth_;
    out_.push_back('{');
    for (std::size_t m = 0; m < obj.count; ++m) {
      if (m) out_.push_back(',');
      if (later != nullptr) {
        maybe_consumed(pending_.back());  // the earliest of this member and those after it
        pending_.back() = (*later)[m];
      }
      newline(indent + 2);
      std::size_t p = string(starts[m]);
      p = skip_space(skip_space(p) + 1);  // past the colon
      out_.append(": ");
      value(p, indent + 2);
    }
    --depth_;
    if (later != nullptr) pending_.pop_back();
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
      p = skip_space(value(p, indent + 2));
      if (t_[p] == ']') break;
      p = skip_space(p + 1);  // past the comma
      maybe_consumed(p);
    }
    newline(indent);
    out_.push_back(']');
    return p + 1;
  }

  std::size_t string(std::size_t pos) {
    std::size_t end;
    if (plain_string(t_, pos, end)) {
      // No escapes and no control characters: the bytes are already in written form, and
      // nothing in them needs escaping in a literal either.
      if constexpr (kLiteral) {
        quote();
        out_.append(t_.substr(pos + 1, end - pos - 1));
        quote();
      } else {
        out_.append(t_.substr(pos, end - pos + 1));
      }
      return end + 1;
    }
    scratch_.clear();
    read_string(t_, pos, &scratch_);
    if constexpr (kLiteral) {
      // Escaped once as the layout has it, then once more for the literal; the first pass
      // leaves no control characters, so only quotes and backslashes remain to double.
      escaped_.clear();
      append_escaped(escaped_, scratch_);
      for (char c : escaped_) {
        if (c == '"' || c == '\\') out_.push_back('\\');
        out_.push_back(c);
      }
    } else {
      append_escaped(out_, scratch_);
    }
    return pos;
  }

  static void append_escaped(std::string& into, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    into.push_back('"');
    for (char c : s) {
      auto u = static_cast<unsigned char>(c);
      switch (c) {
        case '"':
          into.append("\\\"");
          break;
        case '\\':
          into.append("\\\\");
          break;
        case '\b':
          into.append("\\b");
          break;
        case '\f':
          into.append("\\f");
          break;
        case '\n':
          into.append("\\n");
          break;
        case '\r':
          into.append("\\r");
          break;
        case '\t':
          into.append("\\t");
          break;
        default:
          if (u < 0x20) {
            into.append("\\u00");
            into.push_back(kHex[u >> 4]);
            into.push_back(kHex[u & 15]);
          } else {
            into.push_back(c);
          }
      }
    }
    into.push_back('"');
  }

  std::size_t number(std::size_t pos) {
    if (const std::size_t end = written_number_end(t_, pos)) {
      out_.append(t_.substr(pos, end - pos));
      return end;
    }
    std::size_t start = pos;
    double value = 0;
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
  std::string escaped_;
  const ConsumedReports* consumed_ = nullptr;
  std::size_t reported_ = 0;
  std::size_t next_object_ = 0;                   // see Index::object_at
  std::size_t depth_ = 0;                         // objects open
  std::vector<std::size_t> pending_;              // per open object: its earliest member to come
  std::vector<std::vector<std::size_t>> suffix_;  // per open object: see object()
};

}  // namespace

// Strings and numbers need no index; the writer is shared so every view prints them alike.
const Index kNoIndex{};

std::size_t append_string_token(std::string& out, std::string_view text, std::size_t pos) {
  Writer<false> writer(text, kNoIndex, out);
  return writer.string_at(pos);
}

std::size_t append_number_token(std::string& out, std::string_view text, std::size_t pos) {
  Writer<false> writer(text, kNoIndex, out);
  return writer.number_at(pos);
}

std::string write_sorted(std::string_view text, const Index& index) {
  std::string out;
  out.reserve(index.literal_bound);
  Writer<false>(text, index, out).value(index.value_start, 0);
  return out;
}

void append_sorted_literal(std::string& out, std::string_view text, const Index& index,
                           const ConsumedReports& consumed) {
  out.reserve(out.size() + index.literal_bound);
  Writer<true> writer(text, index, out);
  if (consumed.report) writer.report_consumed(&consumed);
  out.push_back('"');
  writer.value(index.value_start, 0);
  out.push_back('"');
}

}  // namespace quiren::json
