/*
 * Turns a JSON text into a table of its pretty-printed lines and writes single lines again from
 * the text on request. The constructor checks and indexes the text, then a recursive walk adds an
 * entry per line to five parallel arrays, which the other methods read by line number. Text is
 * produced by going back to the stored offset, so the viewed bytes have to stay in place. Opening
 * and closing lines are linked to each other, which lets path lookups and folding step over a
 * whole block at once.
 */
#include "formats/json_lines.h"

#include <stdexcept>

#include "formats/format.h"
#include "formats/format_error.h"
#include "formats/json_index.h"
#include "formats/json_lexer.h"
#include "formats/json_writer.h"

namespace quiren::json {

// Walks the checked text in output order (the index's sorted members, or the file's own) and
// records one entry per line the writers would print.
class LineBuilder {
 public:
  LineBuilder(LineIndex& out, const Index* sorted) : o_(out), t_(out.t_), idx_(sorted) {}

  // The value at `value` (white space skipped) whose line starts at `line_at` (its key's quote
  // for a member). Returns the position after the value.
  std::size_t value(std::size_t line_at, std::size_t value, unsigned depth, std::uint32_t position, bool in_array) {
    const char c = t_[value];
    if (c == '{' || c == '[') return block(line_at, value, depth, position, in_array);
    push(line_at, LineKind::Scalar, depth, position, in_array);
    return skip_scalar(value);
  }

 private:
  // The five arrays grow together, so one line number fits them all. The link stays 0 until
  // block() has reached the closing line and fills in both ends.
  std::uint32_t push(std::size_t at, LineKind kind, unsigned depth, std::uint32_t position, bool in_array) {
    const auto line = static_cast<std::uint32_t>(o_.kind_.size());
    o_.at_.push_back(at);
    o_.kind_.push_back(
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) | (in_array ? LineIndex::kInArray : 0)));
    o_.depth_.push_back(static_cast<std::uint8_t>(depth));
    o_.pos_.push_back(position);
    o_.link_.push_back(0);
    return line;
  }

  std::size_t skip_space(std::size_t pos) const {
    while (pos < t_.size() && is_json_space(t_[pos])) ++pos;
    return pos;
  }

  // A string ends at its closing quote; a number or literal ends at white space, a comma or a
  // closing bracket. The size check matters for a scalar root, which may run to the end of the
  // text.
  std::size_t skip_scalar(std::size_t pos) const {
    if (t_[pos] == '"') {
      std::size_t end = 0;
      if (plain_string(t_, pos, end)) return end + 1;
      read_string(t_, pos, nullptr);
      return pos;
    }
    while (pos < t_.size() && !is_json_space(t_[pos]) && t_[pos] != ',' && t_[pos] != ']' && t_[pos] != '}') ++pos;
    return pos;
  }

  std::size_t block(std::size_t line_at, std::size_t open, unsigned depth, std::uint32_t position, bool in_array) {
    const bool object = t_[open] == '{';
    const char close = object ? '}' : ']';
    std::size_t p = skip_space(open + 1);
    if (t_[p] == close) {
      push(line_at, object ? LineKind::EmptyObject : LineKind::EmptyArray, depth, position, in_array);
      return p + 1;
    }
    const std::uint32_t first =
        push(line_at, object ? LineKind::OpenObject : LineKind::OpenArray, depth, position, in_array);
    std::uint32_t count = 0;
    std::size_t end = 0;
    // In sorted order each member is reached by its own offset, so the position value() returns is
    // of no use here. The last member laid out need not be the last in the text, which is why the
    // end comes from the index.
    if (object && idx_ != nullptr) {
      const Index::Object& obj = idx_->object_at(open, next_object_);
      for (std::size_t m = 0; m < obj.count; ++m) {
        const std::size_t key = idx_->member_starts[obj.first + m];
        value(key, o_.value_after_key(key), depth + 1, count++, false);
      }
      end = obj.end;
    } else {
      for (;;) {
        std::size_t after;
        if (object)
          after = value(p, o_.value_after_key(p), depth + 1, count++, false);
        else
          after = value(p, p, depth + 1, count++, true);
        p = skip_space(after);
        if (t_[p] == close) break;
        p = skip_space(p + 1);  // past the comma
      }
      end = p + 1;
    }
    // The offset is that of the bracket itself, since text() prints that byte. The array flag is
    // left off even when the block is an element; the opening line carries it.
    const std::uint32_t last = push(end - 1, LineKind::Close, depth, count, false);
    o_.link_[first] = last;
    o_.link_[last] = first;
    return end;
  }

  LineIndex& o_;
  std::string_view t_;
  const Index* idx_;
  // Passed by reference to object_at for one object after another, so it has to carry over between
  // the nested block() calls of a walk.
  std::size_t next_object_ = 0;
};

LineIndex::LineIndex(std::string_view text, KeyOrder order) : t_(text), order_(order) {
  // Stands outside the try, so what it throws reaches the caller without the "Invalid JSON: "
  // prefix.
  require_utf8(text);
  Index sorted;
  try {
    sorted = index_document(text);
  } catch (const std::runtime_error& e) {
    throw FormatError::parse(std::string("Invalid JSON: ") + e.what());
  }
  doc_depth_ = sorted.depth;
  // Copied out now because in file order the index is emptied before the walk starts.
  const std::size_t root = sorted.value_start;
  // Sized once: grown step by step, the entries of a big document would be copied over and
  // over, two copies held at each step.
  at_.reserve(sorted.line_bound);
  kind_.reserve(sorted.line_bound);
  depth_.reserve(sorted.line_bound);
  pos_.reserve(sorted.line_bound);
  link_.reserve(sorted.line_bound);
  if (order == KeyOrder::File) sorted = {};  // not needed: freed before the lines are laid out
  LineBuilder(*this, order == KeyOrder::Sorted ? &sorted : nullptr).value(root, root, 0, 0, false);
}

// Has no bounds checks: it relies on checked text, where a colon and a value follow the key. With
// `"a" : 1` and the key at 0, the colon is at 4 and the result is 6.
std::size_t LineIndex::value_after_key(std::size_t key_pos) const {
  std::size_t p = key_pos;
  std::size_t end = 0;
  if (plain_string(t_, p, end))
    p = end + 1;
  else
    read_string(t_, p, nullptr);
  while (is_json_space(t_[p])) ++p;
  ++p;  // the colon
  while (is_json_space(t_[p])) ++p;
  return p;
}

// The size is kept on the closing line, because the opening line's slot holds its own place in its
// parent.
std::uint32_t LineIndex::children(std::uint32_t line) const {
  return is_open(line) ? pos_[link_[line]] : 0;
}

bool LineIndex::key(std::uint32_t line, std::string& out) const {
  out.clear();
  if (depth_[line] == 0 || in_array(line) || kind(line) == LineKind::Close) return false;
  std::size_t p = at_[line];
  read_string(t_, p, &out);
  return true;
}

void LineIndex::append_value(std::string& out, std::size_t pos) const {
  const char c = t_[pos];
  if (c == '"') {
    append_string_token(out, t_, pos);
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    // Sorted order prints numbers in normal form, while file order copies their bytes, so 1.50
    // stays 1.50 there. Strings go through the same writer in both orders.
    if (order_ == KeyOrder::Sorted) {
      append_number_token(out, t_, pos);
      return;
    }
    std::size_t end = pos;
    while (end < t_.size() && !is_json_space(t_[end]) && t_[end] != ',' && t_[end] != ']' && t_[end] != '}') ++end;
    out.append(t_.substr(pos, end - pos));
  } else {
    out.append(c == 't' ? "true" : c == 'f' ? "false" : "null");
  }
}

std::string LineIndex::text(std::uint32_t line) const {
  std::string out;
  const LineKind k = kind(line);
  if (k == LineKind::Close) {
    out.push_back(t_[at_[line]]);
    return out;
  }
  std::size_t value = at_[line];
  if (depth_[line] > 0 && !in_array(line)) {
    append_string_token(out, t_, value);
    out.append(": ");
    value = value_after_key(value);
  }
  switch (k) {
    case LineKind::OpenObject:
      out.push_back('{');
      break;
    case LineKind::OpenArray:
      out.push_back('[');
      break;
    case LineKind::EmptyObject:
      out.append("{}");
      break;
    case LineKind::EmptyArray:
      out.append("[]");
      break;
    default:
      append_value(out, value);
  }
  return out;
}

std::string LineIndex::value_text(std::uint32_t line) const {
  std::string out;
  if (kind(line) != LineKind::Scalar) return out;
  std::size_t value = at_[line];
  if (depth_[line] > 0 && !in_array(line)) value = value_after_key(value);
  append_value(out, value);
  return out;
}

std::string LineIndex::layout_line(std::uint32_t line) const {
  std::string out(2 * std::size_t{depth_[line]}, ' ');
  out += text(line);
  if (is_open(line)) return out;
  const std::uint32_t next = line + 1;
  // A line is the last in its parent when a shallower closing line follows, and then takes no
  // comma. The root's last line has no successor and takes none either.
  if (next < line_count() && !(kind(next) == LineKind::Close && depth_[next] < depth_[line])) out.push_back(',');
  return out;
}

// Walks backwards, taking the nearest open line at each smaller depth, then reverses the result. A
// closing line is first swapped for its opening line, so a block is not listed as enclosing
// itself.
std::vector<std::uint32_t> LineIndex::enclosing(std::uint32_t line) const {
  std::vector<std::uint32_t> out;
  if (kind(line) == LineKind::Close) line = link_[line];
  int wanted = static_cast<int>(depth_[line]) - 1;
  for (std::int64_t j = static_cast<std::int64_t>(line) - 1; j >= 0 && wanted >= 0; --j) {
    const auto l = static_cast<std::uint32_t>(j);
    if (kind(l) == LineKind::Close) {
      j = link_[l];  // a whole earlier sibling block at once
      continue;
    }
    if (depth_[l] == static_cast<unsigned>(wanted) && is_open(l)) {
      out.push_back(l);
      --wanted;
    }
  }
  return {out.rbegin(), out.rend()};
}

// The root adds no segment, so its path is empty. In file order, the path of a later duplicate key
// leads line_of_path back to the first member of that name.
std::vector<LineIndex::Segment> LineIndex::path_of_line(std::uint32_t line) const {
  if (kind(line) == LineKind::Close) line = link_[line];
  std::vector<std::uint32_t> lines = enclosing(line);
  lines.push_back(line);
  std::vector<Segment> out;
  std::string name;
  for (std::uint32_t l : lines) {
    if (depth_[l] == 0) continue;
    if (in_array(l)) {
      out.push_back({true, pos_[l], {}});
    } else {
      key(l, name);
      out.push_back({false, 0, name});
    }
  }
  return out;
}

std::int64_t LineIndex::line_of_path(const std::vector<Segment>& segments) const {
  if (line_count() == 0) return -1;
  std::uint32_t line = 0;
  std::string name;
  for (const Segment& seg : segments) {
    if (!is_open(line)) return -1;
    const bool array = kind(line) == LineKind::OpenArray;
    // An index does not match into an object, nor a name into an array.
    if (array != seg.is_index) return -1;
    std::int64_t found = -1;
    for (std::uint32_t child = line + 1; child < link_[line];) {
      if (array ? pos_[child] == seg.index : (key(child, name) && name == seg.name)) {
        found = child;
        break;
      }
      // Goes from sibling to sibling, past a nested block's closing line, so deeper lines are
      // never compared.
      child = is_open(child) ? link_[child] + 1 : child + 1;
    }
    if (found < 0) return -1;
    line = static_cast<std::uint32_t>(found);
  }
  return line;
}

std::string LineIndex::value_of_line(std::uint32_t line, std::size_t max_bytes, bool& cut) const {
  cut = false;
  if (kind(line) == LineKind::Close) line = link_[line];
  if (!is_open(line)) {
    const LineKind k = kind(line);
    if (k == LineKind::EmptyObject) return "{}";
    if (k == LineKind::EmptyArray) return "[]";
    return value_text(line);
  }
  // The block's own indentation is cut from each following line, so a nested value reads as if it
  // were the root: at depth 1, a child's four spaces become two.
  const std::size_t indent = 2 * std::size_t{depth_[line]};
  std::string out(1, kind(line) == LineKind::OpenObject ? '{' : '[');
  const std::uint32_t last = link_[line];
  for (std::uint32_t l = line + 1; l <= last; ++l) {
    // Tested between lines, so the result can exceed the limit by the last line added, and a cut
    // text lacks its closing bracket.
    if (out.size() > max_bytes) {
      cut = true;
      break;
    }
    out.push_back('\n');
    // The last line avoids layout_line, which would add the comma that separates the block from
    // its next sibling.
    std::string piece = l == last ? std::string(2 * std::size_t{depth_[l]}, ' ') + text(l) : layout_line(l);
    out.append(piece, indent, std::string::npos);
  }
  return out;
}

std::vector<std::uint32_t> shown_lines(const LineIndex& index, const Folding& folding) {
  std::vector<std::uint32_t> shown;
  const std::uint32_t n = index.line_count();
  for (std::uint32_t line = 0; line < n; ++line) {
    shown.push_back(line * 2);
    const LineKind kind = index.kind(line);
    if (!index.is_block(line)) continue;
    const bool open = folding.open(line, index.depth_of(line));
    if (kind == LineKind::EmptyObject || kind == LineKind::EmptyArray) {
      if (open) shown.push_back(line * 2 + 1);
    } else if (!open) {
      line = index.partner(line);  // the closed block shows its summary only
    }
  }
  return shown;
}

}  // namespace quiren::json
