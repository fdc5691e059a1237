#include "formats/markdown_render.h"

#include <future>
#include <system_error>
#include <utility>

#include "formats/markdown_arena.h"
#include "formats/markdown_cmark.h"
#include "formats/markdown_html.h"
#include "formats/markdown_pieces.h"
#include "formats/markdown_table_cap.h"
#include "formats/markdown_toc.h"

namespace quiren::markdown {

namespace {

// Runs `work` on a thread of its own, or where it is waited for when no thread can be had.
template <typename Work>
auto beside(Work work) {
  try {
    return std::async(std::launch::async, std::move(work));
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(work));
  }
}

// The link definitions of the whole body, when it may have any, for every piece.
std::optional<LinkDefinitions> definitions_for_pieces(std::string_view body, const PiecePlan& plan,
                                                      std::size_t piece_bytes, Dialect dialect, PieceArena& arena) {
  if (!plan.definitions) return std::nullopt;
  return piece_definitions(body, plan.cuts, piece_bytes, dialect, PieceArena::mem(), [&] { arena.reset(); });
}

std::string html_in_pieces(std::string_view body, const PiecePlan& plan, std::size_t piece_bytes) {
  HtmlWriter writer(HeadingStyle::Anchored);
  int footnotes = 0;  // defined in the pieces so far
  PieceArena arena;
  PieceArena::Use use(arena);
  std::optional<LinkDefinitions> definitions = definitions_for_pieces(body, plan, piece_bytes, Dialect::Gfm, arena);
  for_each_piece(body, plan.cuts, piece_bytes, [&](std::string_view text, bool last) {
    arena.reset();  // the previous piece's tree is gone
    Document doc = parse_unchanged(text, Dialect::Gfm, PieceArena::mem(), definitions ? &*definitions : nullptr);
    if (!last) {
      cmark_node* closing = closing_block(doc.get(), line_count(text));
      if (closing == nullptr) return false;
      cmark_node_free(closing);  // the next piece starts with it
    }
    // The parser has moved the piece's footnote definitions to its end.
    cmark_node* notes = nullptr;
    for (cmark_node* n = cmark_node_last_child(doc.get());
         n && cmark_node_get_type(n) == CMARK_NODE_FOOTNOTE_DEFINITION; n = cmark_node_previous(n))
      notes = n;
    int count = 0;
    bool in_notes = false;
    for (cmark_node* n = cmark_node_first_child(doc.get()); n; n = cmark_node_next(n)) {
      in_notes = in_notes || n == notes;
      if (in_notes) {
        writer.add_note(n, footnotes);
        ++count;
      } else {
        writer.add(n, footnotes);
      }
    }
    footnotes += count;
    return true;
  });
  return writer.finish();
}

std::vector<TocEntry> toc_in_pieces(std::string_view body, const PiecePlan& plan, std::size_t piece_bytes) {
  std::vector<TocEntry> toc;
  PieceArena arena;
  PieceArena::Use use(arena);
  std::optional<LinkDefinitions> definitions = definitions_for_pieces(body, plan, piece_bytes, Dialect::Core, arena);
  for_each_piece(body, plan.cuts, piece_bytes, [&](std::string_view text, bool last) {
    arena.reset();  // the previous piece's tree is gone
    Document doc = parse_for_contents(text, PieceArena::mem(), definitions ? &*definitions : nullptr);
    if (!last) {
      cmark_node* closing = closing_block(doc.get(), line_count(text));
      if (closing == nullptr) return false;
      cmark_node_free(closing);  // the next piece starts with it
    }
    append_toc(doc.get(), toc);
    return true;
  });
  return toc;
}

}  // namespace

Rendered render_whole(std::string_view body) {
  // The contents come from a plain CommonMark reading. Most documents' extended tree already
  // tells what that reading would give; only when it cannot is the body read a second time,
  // on another thread beside the rendering.
  Rendered out;
  std::future<std::vector<TocEntry>> toc;
  {
    bool rewritten = false;
    Document doc = parse(body, Dialect::Gfm, &rewritten);
    if (auto same = toc_from_extended_tree(doc.get(), body, rewritten)) {
      out.toc = std::move(*same);
    } else {
      toc = beside([body] { return build_toc(body); });
    }
    out.html = render_html(doc.get(), HeadingStyle::Anchored);
  }
  if (toc.valid()) out.toc = toc.get();
  return out;
}

std::optional<Rendered> render_in_pieces(std::string_view body, std::size_t piece_bytes) {
  if (piece_bytes == 0 || body.size() < 2 * piece_bytes) return std::nullopt;
  auto plan = piece_cuts(body);
  if (!plan || plan->cuts.empty()) return std::nullopt;
  // A table too wide to parse has its pipes escaped first, a rewrite decided over the whole text.
  if (cap_table_columns(body)) return std::nullopt;
  const PiecePlan& at = *plan;
  auto toc = beside([body, &at, piece_bytes] { return toc_in_pieces(body, at, piece_bytes); });
  Rendered out;
  out.html = html_in_pieces(body, at, piece_bytes);
  out.toc = toc.get();
  return out;
}

Rendered render(std::string_view body) {
  if (auto pieces = render_in_pieces(body, kPieceBytes)) return std::move(*pieces);
  return render_whole(body);
}

}  // namespace quiren::markdown
