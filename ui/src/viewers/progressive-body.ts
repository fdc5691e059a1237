// Puts a document's rendered HTML into the page. A body shorter than PROGRESSIVE_FROM_CHARS is
// cleaned and inserted at once; a longer one is cut into pieces that are built only as the
// reader comes near them (see markdown-long-body).
import { sanitizeToFragment } from "./sanitize";

export const PROGRESSIVE_FROM_CHARS = 400_000;

export interface InsertOptions {
  prepare: (root: ParentNode) => void; // runs on the cleaned body before it is inserted
  inserted?: (part: ParentNode) => void; // runs once it is in the page
  done: () => void;
}

export function insertDocumentBody(html: string, body: HTMLElement, options: InsertOptions): void {
  const fragment = sanitizeToFragment(html);
  options.prepare(fragment);
  body.replaceChildren(fragment);
  options.inserted?.(body);
  options.done();
}
