// Puts a document's rendered HTML into the page. A small body is cleaned and inserted at once.
// A large one is parsed once into an inert template (nothing in it loads or runs), then cleaned
// and appended a slice of top-level blocks at a time, handing the page back between slices:
// the top of a long document shows at once and the page never freezes while the rest arrives.
import { sanitizeInPlace, sanitizeToFragment } from "./sanitize";

export const PROGRESSIVE_FROM_CHARS = 400_000;

export interface InsertOptions {
  prepare: (root: ParentNode) => void; // runs on every cleaned slice before it is inserted
  done: () => void; // everything is in place
  sliceBudgetMs?: number;
  maxBlocksPerSlice?: number;
  schedule?: (next: () => void) => void;
  progressiveFromChars?: number;
}

// Returns the function that stops an insertion still under way.
export function insertDocumentBody(html: string, body: HTMLElement, options: InsertOptions): () => void {
  const { prepare, done } = options;
  if (html.length < (options.progressiveFromChars ?? PROGRESSIVE_FROM_CHARS)) {
    const fragment = sanitizeToFragment(html);
    prepare(fragment);
    body.replaceChildren(fragment);
    done();
    return () => {};
  }
  const budget = options.sliceBudgetMs ?? 12;
  const maxBlocks = options.maxBlocksPerSlice ?? Infinity;
  const schedule = options.schedule ?? ((next) => setTimeout(next, 0));
  const template = document.createElement("template");
  template.innerHTML = html;
  const source = template.content;
  const holder = source.ownerDocument.createElement("div");
  body.replaceChildren();
  let stopped = false;

  const slice = () => {
    if (stopped) return;
    const started = performance.now();
    let blocks = 0;
    while (source.firstChild && blocks < maxBlocks && performance.now() - started < budget) {
      // A slice of up to 64 blocks is cleaned together to keep the per-call overhead low.
      for (let i = 0; i < 64 && source.firstChild && blocks < maxBlocks; i++, blocks++) holder.append(source.firstChild);
      sanitizeInPlace(holder);
      prepare(holder);
      body.append(...Array.from(holder.childNodes));
    }
    if (source.firstChild) schedule(slice);
    else done();
  };
  slice();
  return () => {
    stopped = true;
  };
}
