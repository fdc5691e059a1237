// Puts a document's rendered HTML into the page. A small body is cleaned and inserted at once.
// A large one is cut into pieces at headings that stand at the top level, each piece parsed
// into an inert template (nothing in it loads or runs) when its turn comes, then cleaned and
// appended a slice of blocks at a time, handing the page back between slices: the top of a
// long document shows at once and the page never freezes while the rest arrives.
import { sanitizeInPlace, sanitizeToFragment } from "./sanitize";

export const PROGRESSIVE_FROM_CHARS = 400_000;
export const PIECE_CHARS = 150_000;
// Groups of blocks of a large body; they add no box of their own (no margin, border or padding).
export const SLICE_CLASS = "markdown-slice";

const VOID_ELEMENTS = new Set([
  "area",
  "base",
  "br",
  "col",
  "embed",
  "hr",
  "img",
  "input",
  "link",
  "meta",
  "source",
  "track",
  "wbr",
]);

// Elements whose contents are text, not markup, with the search for their closing tag.
const RAW_TEXT_CLOSE: Record<string, RegExp | undefined> = Object.fromEntries(
  ["script", "style", "textarea", "title"].map((name) => [name, new RegExp(`</${name}`, "gi")]),
);

// Offsets where the body can be cut so that each piece parses to the same elements as the
// whole: the start of a heading (the renderer writes them as `<hN id=`) with every element
// before it closed, at least `pieceChars` after the previous cut. The scan runs only as far as
// the next cut, so the first piece shows without reading the whole body. It stops cutting
// (`next` returns null) as soon as the markup does not balance, as document-supplied HTML may
// leave elements open or close them implicitly: everything before that point is closed, so the
// pieces cut so far still parse as in the whole, and the rest is parsed as one piece.
export class CutScanner {
  private readonly tag = /<(\/?)([a-zA-Z][a-zA-Z0-9-]*)[^>]*?(\/?)>|<!--[\s\S]*?-->/g;
  private depth = 0;
  private last = 0;
  private finished = false;

  constructor(
    private readonly html: string,
    private readonly pieceChars = PIECE_CHARS,
  ) {}

  next(): number | null {
    if (this.finished) return null;
    const { html, tag } = this;
    for (let m = tag.exec(html); m; m = tag.exec(html)) {
      if (m[2] === undefined) continue; // a comment
      const name = m[2].toLowerCase();
      if (m[1]) {
        if (VOID_ELEMENTS.has(name)) continue;
        if (--this.depth < 0) break;
        continue;
      }
      const cut =
        this.depth === 0 &&
        /^h[1-6]$/.test(name) &&
        m.index - this.last >= this.pieceChars &&
        html.startsWith(" id=", m.index + 3);
      if (!VOID_ELEMENTS.has(name) && !m[3]) this.depth++;
      // Text inside these is not markup; skip to the closing tag.
      // The search for the closing tag starts where the element does and ignores case in place:
      // lower-casing the body for it would copy the whole document once per such element.
      const closing = RAW_TEXT_CLOSE[name];
      if (closing) {
        closing.lastIndex = tag.lastIndex;
        const close = closing.exec(html);
        if (!close) break;
        tag.lastIndex = close.index;
      }
      if (cut) {
        this.last = m.index;
        return m.index;
      }
    }
    this.finished = true;
    return null;
  }
}

export function safeCutPoints(html: string, pieceChars = PIECE_CHARS): number[] {
  const scanner = new CutScanner(html, pieceChars);
  const cuts: number[] = [];
  for (let cut = scanner.next(); cut !== null; cut = scanner.next()) cuts.push(cut);
  return cuts;
}

// How many blocks the next slice may insert. The time a slice takes to insert its blocks says
// little about what they cost: the browser lays them out after the slice, and a block of maths
// or code lays out far slower than it inserts. The gap between the end of one slice and the
// start of the next shows that cost, so a long gap halves the count and a short one lets it grow.
// The first slice is no more than a screenful or two: it is laid out in the task that shows the
// document, and everything past the first screen can wait for the slices after it.
export const FIRST_SLICE_BLOCKS = 24;
export function nextSliceBlocks(current: number, gapMs: number): number {
  if (gapMs > 50) return Math.max(8, Math.floor(current / 2));
  if (gapMs < 25) return Math.min(1024, Math.ceil(current * 1.5));
  return current;
}

export interface InsertOptions {
  prepare: (root: ParentNode) => void; // runs on every cleaned slice before it is inserted
  inserted?: (part: ParentNode) => void; // runs on every part once it is in the page
  done: () => void; // everything is in place
  sliceBudgetMs?: number;
  maxBlocksPerSlice?: number; // a fixed count per slice instead of one that follows the gaps
  schedule?: (next: () => void) => void;
  progressiveFromChars?: number;
  pieceChars?: number;
}

// Returns the function that stops an insertion still under way.
export function insertDocumentBody(
  html: string,
  body: HTMLElement,
  options: InsertOptions,
): () => void {
  const { prepare, done } = options;
  if (html.length < (options.progressiveFromChars ?? PROGRESSIVE_FROM_CHARS)) {
    const fragment = sanitizeToFragment(html);
    prepare(fragment);
    body.replaceChildren(fragment);
    options.inserted?.(body);
    done();
    return () => {};
  }
  const budget = options.sliceBudgetMs ?? 12;
  const fixedBlocks = options.maxBlocksPerSlice;
  let maxBlocks = fixedBlocks ?? FIRST_SLICE_BLOCKS;
  let lastEnd: number | null = null;
  const schedule = options.schedule ?? ((next) => setTimeout(next, 0));
  const scanner = new CutScanner(html, options.pieceChars ?? PIECE_CHARS);
  let from = 0;
  // The next piece of the body, or null once all of it has been handed out.
  const nextPiece = (): string | null => {
    if (from >= html.length) return null;
    const cut = scanner.next() ?? html.length;
    const piece = html.slice(from, cut);
    from = cut;
    return piece;
  };
  const template = document.createElement("template");
  const source = template.content;
  body.replaceChildren();
  let stopped = false;

  const slice = () => {
    if (stopped) return;
    const started = performance.now();
    if (fixedBlocks === undefined && lastEnd !== null)
      maxBlocks = nextSliceBlocks(maxBlocks, started - lastEnd);
    let blocks = 0;
    while (blocks < maxBlocks && performance.now() - started < budget) {
      if (!source.firstChild) {
        const piece = nextPiece();
        if (piece === null) break;
        template.innerHTML = piece;
        continue;
      }
      // Blocks are cleaned 64 at a time to keep the per-call overhead low, and stay grouped in
      // their slice: the body then has a few hundred children instead of tens of thousands, so
      // the layout after each append does not grow with the document.
      const group = source.ownerDocument.createElement("div");
      group.className = SLICE_CLASS;
      for (let i = 0; i < 64 && source.firstChild && blocks < maxBlocks; i++, blocks++)
        group.append(source.firstChild);
      sanitizeInPlace(group);
      prepare(group);
      body.append(group);
      options.inserted?.(group);
    }
    lastEnd = performance.now();
    if (source.firstChild || from < html.length) schedule(slice);
    else done();
  };
  slice();
  return () => {
    stopped = true;
  };
}
