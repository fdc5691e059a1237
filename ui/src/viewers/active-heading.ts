// Which heading of a Markdown document is "current" for the table of contents.
import { headingKeys } from "./markdown-context";
//
// An intersection observer reports the headings inside a band of the sheet (10 % in from the
// top, 40 % in from the bottom); the first of them in document order is the candidate. At the
// very top of the sheet the first heading wins and at the very bottom the last one, because a
// short last section can never reach the band.

export const EDGE_SLACK = 10;

export interface SheetMetrics {
  offset: number; // scrollTop
  visible: number; // clientHeight
  total: number; // scrollHeight
}

export function atTop(m: SheetMetrics): boolean {
  return m.offset <= EDGE_SLACK;
}

export function atBottom(m: SheetMetrics): boolean {
  return Math.ceil(m.offset) + m.visible >= m.total - EDGE_SLACK;
}

// The first heading, in document order, whose id is inside the band; null for an empty band.
export function bandCandidate(
  orderedIds: readonly string[],
  inBand: ReadonlySet<string>,
): string | null {
  if (inBand.size === 0) return null;
  for (const id of orderedIds) if (inBand.has(id)) return id;
  return null;
}

// The active id after a scroll, or undefined when it should stay as it is.
export function activeAfterScroll(
  orderedIds: readonly string[],
  m: SheetMetrics,
  candidate: string | null,
  current: string | null,
): string | null | undefined {
  if (orderedIds.length === 0) return undefined;
  if (atTop(m)) return orderedIds[0]!;
  if (atBottom(m)) return orderedIds[orderedIds.length - 1]!;
  if (candidate !== null && candidate !== current) return candidate;
  return undefined;
}

// The active id after the band changed, or undefined when it should stay: the candidate only
// counts away from the two edges, where the scroll rule above decides.
export function activeAfterBandChange(
  candidate: string | null,
  m: SheetMetrics,
): string | undefined {
  if (candidate === null) return undefined;
  if (atTop(m) || atBottom(m)) return undefined;
  return candidate;
}

// Watches the headings of `body` inside `sheet` and reports the active id whenever it changes.
// Returns the function that removes the observer and the scroll listener.
// A windowed body passes its headings itself: those of parked slices are not in the page, and
// are seen again by the observer when their slice comes back.
export function trackActiveHeading(
  body: HTMLElement | readonly HTMLElement[],
  sheet: HTMLElement,
  onActive: (id: string) => void,
): () => void {
  const all = Array.isArray(body)
    ? body
    : Array.from((body as HTMLElement).querySelectorAll<HTMLElement>("h1, h2, h3, h4, h5, h6"));
  const headings = all.filter((h) => h.id);
  if (headings.length === 0) return () => {};
  // Reported by the keys of the table of contents, which tell headings with equal ids apart.
  const orderedIds = headingKeys(headings.map((h) => h.id));
  const keyOf = new Map(headings.map((h, i) => [h, orderedIds[i]!]));
  const inBand = new Set<string>();
  let candidate: string | null = null;
  let current: string | null = null;
  const metrics = (): SheetMetrics => ({
    offset: sheet.scrollTop,
    visible: sheet.clientHeight,
    total: sheet.scrollHeight,
  });
  const set = (id: string | null | undefined) => {
    if (id === undefined || id === null || id === current) return;
    current = id;
    onActive(id);
  };

  const observer = new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        const id = keyOf.get(e.target as HTMLElement)!;
        if (e.isIntersecting) inBand.add(id);
        else inBand.delete(id);
      }
      const next = bandCandidate(orderedIds, inBand);
      if (next !== null) candidate = next;
      set(activeAfterBandChange(next, metrics()));
    },
    { root: sheet, rootMargin: "-10% 0px -40% 0px", threshold: 0 },
  );
  for (const h of headings) observer.observe(h);

  const onScroll = () => set(activeAfterScroll(orderedIds, metrics(), candidate, current));
  sheet.addEventListener("scroll", onScroll, { passive: true });
  onScroll();

  return () => {
    observer.disconnect();
    sheet.removeEventListener("scroll", onScroll);
  };
}
