#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quiren::json {

// The kinds of line in the pretty-printed layout the writers produce (two-space indentation,
// one member or element per line, empty blocks as "{}" or "[]").
enum class LineKind : std::uint8_t { Scalar, OpenObject, OpenArray, EmptyObject, EmptyArray, Close };

enum class KeyOrder { Sorted, File };

// Every line of a document's pretty-printed form, described by where it starts in the file
// instead of by its text: a big document can then be shown a window at a time, each line
// written again from the file when it is asked for. 18 bytes a line, however long the line.
class LineIndex {
 public:
  // Checks the text like the JSON parser (same error texts, thrown as FormatError) and lays it
  // out in the given member order. `text` must outlive the index.
  LineIndex(std::string_view text, KeyOrder order);

  std::uint32_t line_count() const { return static_cast<std::uint32_t>(kind_.size()); }
  unsigned depth() const { return doc_depth_; }
  KeyOrder order() const { return order_; }

  LineKind kind(std::uint32_t line) const { return static_cast<LineKind>(kind_[line] & kKindMask); }
  unsigned depth_of(std::uint32_t line) const { return depth_[line]; }
  bool is_open(std::uint32_t line) const {
    return kind(line) == LineKind::OpenObject || kind(line) == LineKind::OpenArray;
  }
  bool is_block(std::uint32_t line) const { return kind(line) != LineKind::Scalar && kind(line) != LineKind::Close; }
  // An open block's closing line; a closing line's opening line.
  std::uint32_t partner(std::uint32_t line) const { return link_[line]; }
  // A block's number of members or elements (0 for an empty block).
  std::uint32_t children(std::uint32_t line) const;
  // Whether the line's parent is an array (its key is then its position).
  bool in_array(std::uint32_t line) const { return (kind_[line] & kInArray) != 0; }
  // The line's index among its parent's members or elements (0 for the root and closing lines).
  std::uint32_t position(std::uint32_t line) const { return kind(line) == LineKind::Close ? 0 : pos_[line]; }

  // The member's name, decoded; false when the line has none (an element, the root, a
  // closing line).
  bool key(std::uint32_t line, std::string& out) const;
  // The line as written, without indentation or a final comma: `"key": value`, `"key": {`, `]`.
  std::string text(std::uint32_t line) const;
  // The scalar value's text as written on the line (a string with its quotes).
  std::string value_text(std::uint32_t line) const;
  // The line with its indentation and its comma, exactly as the whole-document writers put it.
  std::string layout_line(std::uint32_t line) const;

  // The lines of the open blocks that hold `line`, outermost first.
  std::vector<std::uint32_t> enclosing(std::uint32_t line) const;
  // The line of the node at a path (member names and element positions), or -1. With duplicate
  // keys the first member of that name is taken.
  struct Segment {
    bool is_index;
    std::uint32_t index;
    std::string name;
  };
  std::int64_t line_of_path(const std::vector<Segment>& segments) const;
  std::vector<Segment> path_of_line(std::uint32_t line) const;
  // The JSON text of the node on a line, without its key, as the layout writes it; stops after
  // `max_bytes` (and says so in `cut`).
  std::string value_of_line(std::uint32_t line, std::size_t max_bytes, bool& cut) const;

 private:
  std::size_t value_after_key(std::size_t key_pos) const;
  void append_value(std::string& out, std::size_t pos) const;

  static constexpr std::uint8_t kKindMask = 0x7f;
  static constexpr std::uint8_t kInArray = 0x80;

  std::string_view t_;
  KeyOrder order_;
  unsigned doc_depth_ = 0;
  std::vector<std::uint64_t> at_;   // the key's quote, the value, or the closing bracket
  std::vector<std::uint8_t> kind_;  // LineKind, with kInArray for an array's element
  std::vector<std::uint8_t> depth_;
  std::vector<std::uint32_t> pos_;   // place in the parent; on a closing line, the block's size
  std::vector<std::uint32_t> link_;  // open block ↔ its closing line

  friend class LineBuilder;
};

// Which blocks are shown open: a choice made by hand for a block (by its line) wins, else all
// blocks are open in expand-all mode and only the two outermost levels otherwise.
struct Folding {
  bool expand_all = false;
  std::map<std::uint32_t, bool> choices;
  bool open(std::uint32_t line, unsigned depth) const {
    auto it = choices.find(line);
    if (it != choices.end()) return it->second;
    return expand_all || depth < 2;
  }
};

// The shown lines under a folding, each as (line × 2 + part): part 1 is the closing line an
// empty block shown open adds below its summary. A closed block shows its opening line only.
std::vector<std::uint32_t> shown_lines(const LineIndex& index, const Folding& folding);

}  // namespace quiren::json
