// What the find bar searches and how it asks a view to show a match. A view whose document is
// not all in the page at once (drawn in windows, folded, or behind tabs) registers a source that
// searches its model; any other view is searched in the page itself.
import { writable } from "svelte/store";

// One match: the unit it is in, which match inside that unit (from 0), and where.
export interface FindMatch {
  unit: number;
  ordinal: number;
  start: number;
  end: number;
}

export interface FindSource {
  // Searchable units of the document in order (lines, rows, sections, documents).
  readonly count: number;
  text(unit: number): string;
  // Brings a unit into the page (scrolling, unfolding or switching to what holds it) and
  // resolves with the element that shows its text, or null when it cannot be shown.
  reveal(unit: number): Promise<HTMLElement | null>;
  // The element that shows a unit when it is drawn right now (for the faint highlights).
  drawn?(unit: number): HTMLElement | null;
  // The text nodes of a unit, when a unit is only part of an element's text.
  textNodes?(unit: number): Text[];
  // Units are the document's lines: a match can be picked by line number.
  lineUnits?: boolean;
  // A document whose text is not in the page is searched where it is (the back end): every
  // match, in order, with its place in its unit's text. Used instead of text() when given.
  search?(query: string, caseSensitive: boolean): Promise<FindMatch[] | null>;
}

export const findSource = writable<FindSource | null>(null);

// Registers a view's source; the returned function takes it back when the view goes.
export function provideFindSource(source: FindSource): () => void {
  findSource.set(source);
  return () => findSource.update((s) => (s === source ? null : s));
}

// Ask the find bar to open: on a query, and optionally at a line (1-based) or the n-th match.
export interface FindRequest {
  query: string;
  line?: number;
  ordinal?: number;
  path?: string; // only for this document
}
export const findRequest = writable<FindRequest | null>(null);
export const findOpen = writable(false);

// The frames a view needs to draw what a scroll or a state change asked for.
export function nextFrames(n = 2): Promise<void> {
  return new Promise((resolve) => {
    const step = (left: number) =>
      left <= 0 ? resolve() : requestAnimationFrame(() => step(left - 1));
    step(n);
  });
}
