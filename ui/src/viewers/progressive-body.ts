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
// before it closed, at least `pieceChars` after the previous cut. The scan gives up (no cuts)
// as soon as the markup does not balance, as document-supplied HTML may leave elements open
// or close them implicitly; such a body is then parsed whole.
export function safeCutPoints(html: string, pieceChars = PIECE_CHARS): number[] {
  const cuts: number[] = [];
  let depth = 0;
  let last = 0;
  const tag = /<(\/?)([a-zA-Z][a-zA-Z0-9-]*)[^>]*?(\/?)>|<!--[\s\S]*?-->/g;
  for (let m = tag.exec(html); m; m = tag.exec(html)) {
    if (m[2] === undefined) continue; // a comment
    const name = m[2].toLowerCase();
    if (m[1]) {
      if (VOID_ELEMENTS.has(name)) continue;
      if (--depth < 0) return [];
      continue;
    }
    if (
      depth === 0 &&
      /^h[1-6]$/.test(name) &&
      m.index - last >= pieceChars &&
      html.startsWith(" id=", m.index + 3)
    ) {
      cuts.push(m.index);
      last = m.index;
    }
    if (!VOID_ELEMENTS.has(name) && !m[3]) depth++;
    // Text inside these is not markup; skip to the closing tag.
    // The search for the closing tag starts where the element does and ignores case in place:
    // lower-casing the body for it would copy the whole document once per such element.
    const closing = RAW_TEXT_CLOSE[name];
    if (closing) {
      closing.lastIndex = tag.lastIndex;
      const close = closing.exec(html);
      if (!close) return [];
      tag.lastIndex = close.index;
    }
  }
  return depth === 0 ? cuts : [];
}

export interface InsertOptions {
  prepare: (root: ParentNode) => void; // runs on every cleaned slice before it is inserted
  inserted?: (part: ParentNode) => void; // runs on every part once it is in the page
  done: () => void; // everything is in place
  sliceBudgetMs?: number;
  maxBlocksPerSlice?: number;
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
  const maxBlocks = options.maxBlocksPerSlice ?? Infinity;
  const schedule = options.schedule ?? ((next) => setTimeout(next, 0));
  const cuts = safeCutPoints(html, options.pieceChars ?? PIECE_CHARS);
  const pieces: string[] = [];
  let from = 0;
  for (const cut of cuts) {
    pieces.push(html.slice(from, cut));
    from = cut;
  }
  pieces.push(html.slice(from));
  const template = document.createElement("template");
  const source = template.content;
  body.replaceChildren();
  let stopped = false;

  const slice = () => {
    if (stopped) return;
    const started = performance.now();
    let blocks = 0;
    while (blocks < maxBlocks && performance.now() - started < budget) {
      if (!source.firstChild) {
        if (pieces.length === 0) break;
        template.innerHTML = pieces.shift()!;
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
    if (source.firstChild || pieces.length > 0) schedule(slice);
    else done();
  };
  slice();
  return () => {
    stopped = true;
  };
}
