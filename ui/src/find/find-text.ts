// The find bar's logic, free of the page: matching a query in text, searching a document's
// units a slice at a time, and moving between matches.
import type { FindMatch, FindSource } from "../stores/find";

export type { FindMatch };

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// A literal, global matcher; case is folded unless asked for.
export function literalMatcher(query: string, caseSensitive: boolean): RegExp | null {
  if (query === "") return null;
  return new RegExp(escapeRegExp(query), caseSensitive ? "gu" : "giu");
}

// Non-overlapping matches of `re` in `text`, as [start, end) pairs.
export function matchRanges(text: string, re: RegExp): [number, number][] {
  const out: [number, number][] = [];
  re.lastIndex = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    out.push([m.index, m.index + m[0].length]);
    if (m[0].length === 0) re.lastIndex++;
  }
  return out;
}

export interface SearchOptions {
  budgetMs?: number; // longest stretch of work before handing the page back
  yieldToPage?: () => Promise<void>;
  isCancelled?: () => boolean;
  onProgress?: (found: readonly FindMatch[], done: boolean) => void;
  maxMatches?: number;
}

export const MAX_MATCHES = 100_000;

function defaultYield(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Searches every unit, handing the page back every `budgetMs` so that typing stays smooth on
// a document of a million lines. Resolves with all matches, or null when cancelled.
export async function searchUnits(
  source: Pick<FindSource, "count" | "text">,
  query: string,
  caseSensitive: boolean,
  options: SearchOptions = {},
): Promise<FindMatch[] | null> {
  const re = literalMatcher(query, caseSensitive);
  const found: FindMatch[] = [];
  if (!re) {
    options.onProgress?.(found, true);
    return found;
  }
  const budget = options.budgetMs ?? 12;
  const pause = options.yieldToPage ?? defaultYield;
  const max = options.maxMatches ?? MAX_MATCHES;
  let started = performance.now();
  for (let unit = 0; unit < source.count; unit++) {
    // The clock is read every 64 units: reading it costs more than testing a short line.
    if ((unit & 63) === 0 && performance.now() - started > budget) {
      options.onProgress?.(found, false);
      await pause();
      if (options.isCancelled?.()) return null;
      started = performance.now();
    }
    const text = source.text(unit);
    re.lastIndex = 0;
    if (!re.test(text)) continue;
    const ranges = matchRanges(text, re);
    for (let k = 0; k < ranges.length && found.length < max; k++)
      found.push({ unit, ordinal: k, start: ranges[k]![0], end: ranges[k]![1] });
    if (found.length >= max) break;
  }
  if (options.isCancelled?.()) return null;
  options.onProgress?.(found, true);
  return found;
}

// Searches through a source's own search (a document not held by the page); the same
// progress reports as searchUnits, all at once. Resolves with null when cancelled.
export async function searchBySource(
  source: Required<Pick<FindSource, "search">>,
  query: string,
  caseSensitive: boolean,
  options: SearchOptions = {},
): Promise<FindMatch[] | null> {
  if (query === "") {
    options.onProgress?.([], true);
    return [];
  }
  // A source that fails (its back end unreachable, the file gone) has found nothing.
  const found = await source.search(query, caseSensitive).catch(() => null);
  if (found === null || options.isCancelled?.()) return null;
  const max = options.maxMatches ?? MAX_MATCHES;
  const kept = found.length > max ? found.slice(0, max) : found;
  options.onProgress?.(kept, true);
  return kept;
}

// Where to start: the first match at or after the hinted unit (wrapping to the first).
export function firstAtOrAfter(matches: readonly FindMatch[], unit: number): number {
  if (matches.length === 0) return -1;
  let lo = 0;
  let hi = matches.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (matches[mid]!.unit < unit) lo = mid + 1;
    else hi = mid;
  }
  return lo < matches.length ? lo : 0;
}

// Next or previous match, wrapping around at both ends.
export function stepMatch(index: number, count: number, step: 1 | -1): number {
  if (count === 0) return -1;
  if (index < 0) return step === 1 ? 0 : count - 1;
  return (index + step + count) % count;
}

export function countLabel(index: number, count: number, searching: boolean): string {
  if (count === 0) return searching ? "…" : "No results";
  return `${index + 1} of ${count}${searching ? "+" : ""}`;
}
