#include "formats/markdown_pieces.h"

#include <cmark-gfm/parser.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

#include "formats/markdown_fence.h"

namespace quiren::markdown {

namespace {

bool piece_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool piece_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// "#" to "######" at the left margin, then a blank or the line's end (how an ATX heading opens),
// or a letter, which opens a paragraph (or, at worst, a block the parse then shows it to be).
bool piece_opening_line(std::string_view line) {
  if (line.empty()) return false;
  auto first = static_cast<unsigned char>(line[0]);
  if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first >= 0x80) return true;
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  if (hashes == 0 || hashes > 6) return false;
  return hashes == line.size() || line[hashes] == ' ' || line[hashes] == '\t' || line[hashes] == '\r';
}

// Where a label's mentions begin and end, as byte offsets.
struct LabelSpan {
  std::size_t first;
  std::size_t last;
};

}  // namespace

std::size_t line_end(std::string_view body, std::size_t at) {
  std::size_t nl = body.find('\n', at);
  return nl == std::string_view::npos ? body.size() : nl + 1;
}

int line_count(std::string_view piece) {
  return static_cast<int>(std::count(piece.begin(), piece.end(), '\n'));
}

std::optional<PiecePlan> piece_cuts(std::string_view body) {
  PiecePlan plan;
  std::vector<std::size_t>& cuts = plan.cuts;
  std::unordered_map<std::string, LabelSpan> labels;
  Fence open{};
  bool prev_blank = false;
  for (std::size_t at = 0; at < body.size();) {
    std::size_t end = line_end(body, at);
    std::string_view line = body.substr(at, end - at);
    if (line.ends_with('\n')) line.remove_suffix(1);
    // CommonMark ends a line at a carriage return too; the line counts here do not.
    for (std::size_t cr = line.find('\r'); cr != std::string_view::npos; cr = line.find('\r', cr + 1))
      if (cr + 1 != line.size() || end == at + line.size()) return std::nullopt;
    // "]:" closes the label of every link definition. Footnote definitions at the margin
    // ("[^label]:") need nothing more: the extended reading never takes them for links, and
    // read plainly they define labels that only the same "[^label]" mentions can use.
    for (std::size_t p = line.find("]:"); p != std::string_view::npos && !plan.definitions;
         p = line.find("]:", p + 1)) {
      std::size_t i = 0;
      while (i < 3 && i < line.size() && line[i] == ' ') ++i;
      std::size_t j = i + 2;
      while (j < line.size() && piece_label_char(line[j])) ++j;
      plan.definitions = line.substr(i, 2) != "[^" || j == i + 2 || j != p;
    }
    for (std::size_t p = line.find("[^"); p != std::string_view::npos; p = line.find("[^", p + 2)) {
      std::size_t j = p + 2;
      while (j < line.size() && piece_label_char(line[j])) ++j;
      if (j == p + 2 || j >= line.size() || line[j] != ']') return std::nullopt;
      std::string key(line.substr(p + 2, j - p - 2));
      std::transform(key.begin(), key.end(), key.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
      auto [it, fresh] = labels.try_emplace(std::move(key), LabelSpan{at + p, at + p});
      if (!fresh) it->second.last = at + p;
    }
    Fence fence = fence_of(line);
    if (open.mark) {
      if (fence.mark == open.mark && fence.length >= open.length &&
          line.find_first_not_of(std::string(" \t\r") + open.mark) == std::string_view::npos)
        open = {};
    } else if (fence.mark) {
      open = fence;
    } else if (prev_blank && end > at + line.size() && piece_opening_line(line) &&
               line.find('[') == std::string_view::npos) {
      cuts.push_back(at);
    }
    prev_blank = piece_blank_line(line);
    at = end;
  }
  if (labels.empty() || cuts.empty()) return plan;
  // No cut between two mentions of a label.
  std::vector<int> covered(cuts.size() + 1, 0);
  for (const auto& [label, span] : labels) {
    auto from = std::upper_bound(cuts.begin(), cuts.end(), span.first) - cuts.begin();
    auto to = std::lower_bound(cuts.begin(), cuts.end(), span.last) - cuts.begin();
    if (from < to) {
      ++covered[from];
      --covered[to];
    }
  }
  std::vector<std::size_t> kept;
  int depth = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    depth += covered[i];
    if (depth == 0) kept.push_back(cuts[i]);
  }
  cuts = std::move(kept);
  return plan;
}

cmark_node* closing_block(cmark_node* document, int last_line) {
  cmark_node* n = cmark_node_last_child(document);
  while (n && cmark_node_get_type(n) == CMARK_NODE_FOOTNOTE_DEFINITION) n = cmark_node_previous(n);
  if (!n || (cmark_node_get_type(n) != CMARK_NODE_HEADING && cmark_node_get_type(n) != CMARK_NODE_PARAGRAPH))
    return nullptr;
  return cmark_node_get_start_line(n) == last_line ? n : nullptr;
}

void for_each_piece(std::string_view body, const std::vector<std::size_t>& cuts, std::size_t size,
                    const std::function<bool(std::string_view text, bool last)>& piece) {
  constexpr int kMisses = 3;
  int misses = 0;
  std::size_t start = 0;
  std::size_t reach = size;  // the shortest piece wanted from `start`
  while (start < body.size()) {
    // The first cut far enough on, unless what would be left after it is short.
    auto cut = std::lower_bound(cuts.begin(), cuts.end(), start + reach);
    bool last = misses >= kMisses || cut == cuts.end() || body.size() - *cut < size / 2;
    if (last) {
      piece(body.substr(start), true);
      return;
    }
    std::size_t end = line_end(body, *cut);
    if (piece(body.substr(start, end - start), false)) {
      start = *cut;
      reach = size;
    } else {
      ++misses;
      reach = 2 * (*cut - start);
    }
  }
}

LinkDefinitions piece_definitions(std::string_view body, const std::vector<std::size_t>& cuts, std::size_t size,
                                  Dialect dialect, cmark_mem* mem, const std::function<void()>& next_piece) {
  LinkDefinitions all;
  for_each_piece(body, cuts, size, [&](std::string_view text, bool last) {
    next_piece();
    Parser parser = new_parser(dialect, mem);
    cmark_parser_feed(parser.get(), text.data(), text.size());
    // The blocks are read line by line; a definition is taken when its paragraph closes, and
    // the inline content waits for the end of the parse, which never comes here.
    if (!last) {
      if (closing_block(parser->root, line_count(text)) == nullptr) return false;
    } else {
      // Closes what the end of the document would: after a blank line, a line at the margin can
      // only go on a code or raw HTML block, which holds no definitions.
      constexpr std::string_view kClose = "\n\nx\n";
      cmark_parser_feed(parser.get(), kClose.data(), kClose.size());
    }
    LinkDefinitions found = taken_definitions(parser.get());
    all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
  });
  return all;
}

}  // namespace quiren::markdown
