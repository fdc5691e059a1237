#include "formats/json_index.h"

#include <algorithm>
#include <stdexcept>

#include "formats/json_lexer.h"

namespace quiren::json {

const Index::Object& Index::object_at(std::size_t start) const {
  // Binary search works because an object is recorded when its "{" is met, so the starts ascend.
  // `start` must be the offset of an indexed "{", since the result is taken as found.
  auto it = std::lower_bound(objects.begin(), objects.end(), start,
                             [](const Object& o, std::size_t s) { return o.start < s; });
  return *it;
}

const Index::Object& Index::object_at(std::size_t start, std::size_t& hint) const {
  if (hint < objects.size() && objects[hint].start == start) return objects[hint++];
  const Object& found = object_at(start);
  hint = static_cast<std::size_t>(&found - objects.data()) + 1;
  return found;
}

namespace {

// One member of an object still open: its key (in the text, or decoded into the key pool when
// it holds escapes) and where the member starts.
struct OpenMember {
  // An offset into the pool or the text, as `pooled` says. A view into the pool would dangle once
  // the pool grows.
  std::size_t key_offset;
  std::size_t key_length;
  bool pooled;
  std::size_t start;
};

class Indexer {
 public:
  Indexer(std::string_view text, Index& index) : t_(text), idx_(index) {}

  void run() {
    skip_space();
    if (pos_ >= t_.size()) fail("EOF while parsing a value", t_.size());
    idx_.value_start = pos_;
    idx_.depth = value(0);
    skip_space();
    if (pos_ < t_.size()) fail("trailing characters", pos_ + 1);
    idx_.literal_bound = bound_ + 2;  // the literal's quotes
    idx_.line_bound = lines_;
  }

 private:
  void skip_space() {
    while (pos_ < t_.size() && is_json_space(t_[pos_])) ++pos_;
  }

  void literal(std::string_view word) {
    for (char expected : word) {
      if (pos_ >= t_.size()) fail("EOF while parsing a value", t_.size());
      if (t_[pos_] != expected) fail("expected ident", pos_ + 1);
      ++pos_;
    }
  }

  // The most a string token of `length` bytes (quotes included) takes in the literal: a plain
  // one gains a backslash before each of its quotes; in one with escapes every byte at most
  // doubles (an escaped quote, two bytes, is written again as four; a \u escape of six bytes
  // as seven at most).
  static std::size_t string_bound(std::size_t length, bool plain) { return plain ? length + 2 : 2 * length; }

  // Reads the value at pos_ (white space already skipped); returns its depth.
  unsigned value(unsigned level) {
    // Its line: an escaped line break, the indentation and a comma.
    bound_ += 3 + 2 * std::size_t{level};
    ++lines_;
    const std::size_t start = pos_;
    switch (t_[pos_]) {
      case '{':
        return object(level);
      case '[':
        return array(level);
      case '"': {
        const bool plain = read_string(t_, pos_, nullptr);
        bound_ += string_bound(pos_ - start, plain);
        return 0;
      }
      case 't':
        literal("true");
        bound_ += 4;
        return 0;
      case 'f':
        literal("false");
        bound_ += 5;
        return 0;
      case 'n':
        literal("null");
        bound_ += 4;
        return 0;
      default:
        if (t_[pos_] == '-' || (t_[pos_] >= '0' && t_[pos_] <= '9')) {
          double ignored;
          // Integers are copied; any other number is written in at most 24 bytes.
          const bool integer = read_number(t_, pos_, ignored, true) == NumberKind::Integer;
          bound_ += integer ? pos_ - start : 32;
          return 0;
        }
        fail("expected value", pos_ + 1);
    }
  }

  void enter(unsigned level) {
    if (level + 1 > kMaxDepth) fail("recursion limit exceeded", pos_ + 1);
    // The opening bracket, and the closing one on a line of its own.
    bound_ += 4 + 2 * std::size_t{level};
    ++lines_;
    ++pos_;
    skip_space();
  }

  unsigned array(unsigned level) {
    enter(level);
    if (pos_ >= t_.size()) fail("EOF while parsing a list", t_.size());
    if (t_[pos_] == ']') {
      ++pos_;
      return 1;
    }
    unsigned deepest = 0;
    for (;;) {
      deepest = std::max(deepest, value(level + 1));
      skip_space();
      if (pos_ >= t_.size()) fail("EOF while parsing a list", t_.size());
      if (t_[pos_] == ']') {
        ++pos_;
        // A scalar counts 0 and an empty block 1, so [[], 1] gives 1 + 1 = 2.
        return deepest + 1;
      }
      if (t_[pos_] != ',') fail("expected `,` or `]`", pos_ + 1);
      ++pos_;
      skip_space();
      if (pos_ >= t_.size()) fail("EOF while parsing a value", t_.size());
      if (t_[pos_] == ']') fail("trailing comma", pos_ + 1);
    }
  }

  unsigned object(unsigned level) {
    // The entry is made before the members are read, so that an outer object precedes its inner
    // ones. It is reached by index because inner objects may reallocate the vector.
    const std::size_t object_index = idx_.objects.size();
    idx_.objects.push_back({pos_, 0, 0, 0});
    enter(level);
    if (pos_ >= t_.size()) fail("EOF while parsing an object", t_.size());
    if (t_[pos_] == '}') {
      ++pos_;
      idx_.objects[object_index].first = idx_.member_starts.size();
      idx_.objects[object_index].end = pos_;
      return 1;
    }
    // Entries below this mark belong to the enclosing objects and must stay untouched.
    const std::size_t base = open_.size();
    const std::size_t pool_base = pool_.size();
    unsigned deepest = 0;
    for (;;) {
      if (t_[pos_] != '"') fail("key must be a string", pos_ + 1);
      key();
      skip_space();
      if (pos_ >= t_.size()) fail("EOF while parsing an object", t_.size());
      if (t_[pos_] != ':') fail("expected `:`", pos_ + 1);
      ++pos_;
      skip_space();
      if (pos_ >= t_.size()) fail("EOF while parsing a value", t_.size());
      deepest = std::max(deepest, value(level + 1));
      skip_space();
      if (pos_ >= t_.size()) fail("EOF while parsing an object", t_.size());
      if (t_[pos_] == '}') {
        ++pos_;
        break;
      }
      if (t_[pos_] != ',') fail("expected `,` or `}`", pos_ + 1);
      ++pos_;
      skip_space();
      if (pos_ >= t_.size()) fail("EOF while parsing a value", t_.size());
      if (t_[pos_] == '}') fail("trailing comma", pos_ + 1);
    }
    // Inner objects have already removed their own members, so what lies above `base` is this
    // object's. The pool may shrink only after this call, as sorting reads the decoded keys in it.
    close_object(object_index, base);
    idx_.objects[object_index].end = pos_;
    pool_.resize(pool_base);
    return deepest + 1;
  }

  void key() {
    const std::size_t start = pos_;
    std::size_t end;
    if (plain_string(t_, pos_, end)) {
      open_.push_back({start + 1, end - start - 1, false, start});
      pos_ = end + 1;
      bound_ += string_bound(pos_ - start, true) + 2;  // and ": "
      return;
    }
    const std::size_t pool_start = pool_.size();
    read_string(t_, pos_, &pool_);
    open_.push_back({pool_start, pool_.size() - pool_start, true, start});
    bound_ += string_bound(pos_ - start, false) + 2;
  }

  std::string_view key_text(const OpenMember& m) const {
    return m.pooled ? std::string_view(pool_).substr(m.key_offset, m.key_length)
                    : t_.substr(m.key_offset, m.key_length);
  }

  // Sorts the object's members by key, byte-wise, keeps the last of equal keys, and records
  // their starts in that order.
  void close_object(std::size_t object_index, std::size_t base) {
    auto first = open_.begin() + static_cast<std::ptrdiff_t>(base);
    auto before = [this](const OpenMember& a, const OpenMember& b) { return key_text(a) < key_text(b); };
    if (open_.end() - first <= 24) {
      // Most objects are small: an insertion sort (stable, and one pass over keys already in
      // order) without the buffer stable_sort allocates on every call.
      for (auto it = first + 1; it < open_.end(); ++it) {
        const OpenMember m = *it;
        auto hole = it;
        for (; hole != first && before(m, *(hole - 1)); --hole) *hole = *(hole - 1);
        *hole = m;
      }
    } else {
      std::stable_sort(first, open_.end(), before);
    }
    Index::Object& obj = idx_.objects[object_index];
    obj.first = idx_.member_starts.size();
    for (auto it = first; it != open_.end(); ++it) {
      auto next = it + 1;
      if (next != open_.end() && key_text(*next) == key_text(*it)) continue;  // a later one wins
      idx_.member_starts.push_back(it->start);
    }
    obj.count = idx_.member_starts.size() - obj.first;
    open_.resize(base);
  }

  std::string_view t_;
  Index& idx_;
  std::size_t pos_ = 0;
  std::size_t bound_ = 0;
  std::size_t lines_ = 0;
  std::vector<OpenMember> open_;
  std::string pool_;
};

}  // namespace

Index index_document(std::string_view text) {
  Index index;
  // Room for what a document of typical density needs (a member per 16 bytes or more, an
  // object per 128), so a big one is not copied over at each doubling; only the part used is
  // ever touched, and a denser document grows from there.
  index.member_starts.reserve(text.size() / 16);
  index.objects.reserve(text.size() / 128);
  try {
    Indexer(text, index).run();
  } catch (const SyntaxError& err) {
    throw std::runtime_error(describe(text, err));
  }
  return index;
}

}  // namespace quiren::json
