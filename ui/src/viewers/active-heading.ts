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

// Watches headings inside `sheet` and reports the active one (by its key) whenever it changes.
// `orderedKeys` are the keys of all the document's headings in order; the elements come and go
// (a long body builds and lets go of its pieces), each added with its key while it exists.
export class HeadingTracker {
  private readonly keyOf = new Map<Element, string>();
  private readonly inBand = new Set<string>();
  private readonly observer: IntersectionObserver;
  private candidate: string | null = null;
  private current: string | null = null;
  private readonly onScroll = () =>
    this.set(activeAfterScroll(this.orderedKeys, this.metrics(), this.candidate, this.current));

  constructor(
    private readonly orderedKeys: readonly string[],
    private readonly sheet: HTMLElement,
    private readonly onActive: (key: string) => void,
  ) {
    this.observer = new IntersectionObserver((entries) => this.onBand(entries), {
      root: sheet,
      rootMargin: "-10% 0px -40% 0px",
      threshold: 0,
    });
    sheet.addEventListener("scroll", this.onScroll, { passive: true });
    this.onScroll();
  }

  add(heading: Element, key: string): void {
    this.keyOf.set(heading, key);
    this.observer.observe(heading);
  }

  remove(heading: Element): void {
    const key = this.keyOf.get(heading);
    if (key === undefined) return;
    this.keyOf.delete(heading);
    this.observer.unobserve(heading);
    this.inBand.delete(key);
  }

  stop(): void {
    this.observer.disconnect();
    this.sheet.removeEventListener("scroll", this.onScroll);
  }

  private metrics(): SheetMetrics {
    return {
      offset: this.sheet.scrollTop,
      visible: this.sheet.clientHeight,
      total: this.sheet.scrollHeight,
    };
  }

  private set(key: string | null | undefined): void {
    if (key === undefined || key === null || key === this.current) return;
    this.current = key;
    this.onActive(key);
  }

  private onBand(entries: IntersectionObserverEntry[]): void {
    for (const e of entries) {
      const key = this.keyOf.get(e.target);
      if (key === undefined) continue;
      if (e.isIntersecting) this.inBand.add(key);
      else this.inBand.delete(key);
    }
    const next = bandCandidate(this.orderedKeys, this.inBand);
    if (next !== null) this.candidate = next;
    this.set(activeAfterBandChange(next, this.metrics()));
  }
}

// Watches the headings of `body` inside `sheet` and reports the active id whenever it changes.
// Returns the function that removes the observer and the scroll listener.
export function trackActiveHeading(
  body: HTMLElement,
  sheet: HTMLElement,
  onActive: (id: string) => void,
): () => void {
  const headings = Array.from(body.querySelectorAll<HTMLElement>("h1, h2, h3, h4, h5, h6")).filter(
    (h) => h.id,
  );
  if (headings.length === 0) return () => {};
  // Reported by the keys of the table of contents, which tell headings with equal ids apart.
  const keys = headingKeys(headings.map((h) => h.id));
  const tracker = new HeadingTracker(keys, sheet, onActive);
  headings.forEach((h, i) => tracker.add(h, keys[i]!));
  return () => tracker.stop();
}
