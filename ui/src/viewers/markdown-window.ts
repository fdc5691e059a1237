// A long Markdown body keeps as elements only the slices near the viewport. The others are
// parked: taken out of the page and replaced by an empty block of the height they were last
// laid out at, so the sheet's height, the scrollbar and every place below stay as they were,
// while style, layout and paint only ever see a few slices. A parked slice is the same element
// when it comes back, with whatever was done to it (typeset formulas, coloured code) kept.
//
// Heights come from a ResizeObserver and nearness from an IntersectionObserver, both reported
// after the engine's own layout: nothing here reads layout while the page is being rendered.
// A slice comes back near the viewport; if it has another height by then (the sheet's width
// changed, an image arrived) and it lies wholly above the viewport, the sheet is scrolled by the
// difference so that what the reader looks at stays put (engines without scroll anchoring do not
// do it for us, and the body opts out of it so that Chromium does not do it twice).
export const PARKED_CLASS = "markdown-parked";
const SLICE_SELECTOR = ".markdown-slice";

export interface MarkdownWindowOptions {
  // How far beyond the viewport slices stay in the page (an IntersectionObserver rootMargin).
  nearMargin?: string;
  // How long a slice brought in for a jump (find, contents, a link) waits for the scroll to
  // reach it before it may be parked again.
  pinMs?: number;
}

export class MarkdownWindow {
  private readonly slices: HTMLElement[] = [];
  private readonly holders: (HTMLElement | null)[] = [];
  private readonly heights: (number | undefined)[] = [];
  private readonly near: boolean[] = [];
  private readonly pins = new Map<number, ReturnType<typeof setTimeout>>();
  private readonly indexOf = new WeakMap<Element, number>();
  private readonly io: IntersectionObserver;
  private readonly ro: ResizeObserver;
  private readonly pinMs: number;
  private stopped = false;

  constructor(
    private readonly sheet: HTMLElement,
    options: MarkdownWindowOptions = {},
  ) {
    this.pinMs = options.pinMs ?? 3000;
    this.io = new IntersectionObserver((entries) => this.onNear(entries), {
      root: sheet,
      rootMargin: options.nearMargin ?? "100% 0px",
    });
    this.ro = new ResizeObserver((entries) => this.onResize(entries));
  }

  get count(): number {
    return this.slices.length;
  }

  // Slices in document order, parked or not (a parked one is out of the page).
  get all(): readonly HTMLElement[] {
    return this.slices;
  }

  parked(i: number): boolean {
    return this.holders[i] != null;
  }

  // A slice that has just been put into the page.
  add(slice: HTMLElement): void {
    if (this.stopped) return;
    const i = this.slices.length;
    this.slices.push(slice);
    this.holders.push(null);
    this.heights.push(undefined);
    this.near.push(true);
    this.indexOf.set(slice, i);
    this.ro.observe(slice);
    this.io.observe(slice);
  }

  // The slice that holds an element of the body (parked or not), or -1.
  sliceOf(el: Element): number {
    const slice = el.closest(SLICE_SELECTOR);
    return slice ? (this.indexOf.get(slice) ?? -1) : -1;
  }

  // Every element of the body that matches, in document order, parked slices included.
  querySelectorAll<E extends Element = HTMLElement>(selector: string): E[] {
    const out: E[] = [];
    for (const s of this.slices) out.push(...s.querySelectorAll<E>(selector));
    return out;
  }

  // Puts the slice that holds `el` back into the page and keeps it there until the scroll that
  // is about to follow has brought it near (or the pin runs out).
  show(el: Element): void {
    const i = this.sliceOf(el);
    if (i < 0 || this.stopped) return;
    this.unpark(i);
    const old = this.pins.get(i);
    if (old) clearTimeout(old);
    this.pins.set(
      i,
      setTimeout(() => {
        this.pins.delete(i);
        if (!this.near[i]) this.park(i);
      }, this.pinMs),
    );
  }

  // Every slice back in the page (printing lays the whole document out).
  showAll(): void {
    for (let i = 0; i < this.slices.length; i++) this.unpark(i);
  }

  stop(): void {
    this.stopped = true;
    this.io.disconnect();
    this.ro.disconnect();
    for (const t of this.pins.values()) clearTimeout(t);
    this.pins.clear();
  }

  private onNear(entries: IntersectionObserverEntry[]): void {
    if (this.stopped) return;
    for (const e of entries) {
      const i = this.indexOf.get(e.target);
      if (i === undefined) continue;
      // Only the element in the page speaks for its slice.
      const current = this.holders[i] ?? this.slices[i];
      if (e.target !== current) continue;
      this.near[i] = e.isIntersecting;
      if (e.isIntersecting) {
        this.unpin(i);
        this.unpark(i);
      } else {
        this.park(i);
      }
    }
  }

  private onResize(entries: ResizeObserverEntry[]): void {
    if (this.stopped) return;
    let shift = 0;
    let below = 0;
    let viewTop: number | null = null;
    for (const e of entries) {
      const i = this.indexOf.get(e.target);
      if (i === undefined || e.target !== this.slices[i] || this.holders[i]) continue;
      const box = e.borderBoxSize?.[0];
      const height = box ? box.blockSize : e.contentRect.height;
      const before = this.heights[i];
      this.heights[i] = height;
      if (before !== undefined && height !== before) {
        // Layout is current inside a resize observation: these reads cost nothing extra.
        viewTop ??= this.sheet.getBoundingClientRect().top;
        if (e.target.getBoundingClientRect().bottom <= viewTop) shift += height - before;
        else below += height - before;
      }
      if (!this.near[i]) this.park(i);
    }
    if (shift !== 0) this.sheet.scrollTop += shift;
    // A reader at the very end (End, or read to the last line) stays there when the slices that
    // came back there are taller than they were parked at.
    if (below > 0) {
      const { scrollTop, clientHeight, scrollHeight } = this.sheet;
      if (scrollTop + clientHeight >= scrollHeight - below - 2)
        this.sheet.scrollTop = scrollHeight - clientHeight;
    }
  }

  private unpin(i: number): void {
    const t = this.pins.get(i);
    if (t === undefined) return;
    clearTimeout(t);
    this.pins.delete(i);
  }

  private park(i: number): void {
    const height = this.heights[i];
    const slice = this.slices[i]!;
    if (this.holders[i] || height === undefined || this.pins.has(i) || !slice.isConnected) return;
    const holder = slice.ownerDocument.createElement("div");
    holder.className = PARKED_CLASS;
    holder.style.height = `${height}px`;
    this.indexOf.set(holder, i);
    this.ro.unobserve(slice);
    this.io.unobserve(slice);
    slice.replaceWith(holder);
    this.holders[i] = holder;
    this.io.observe(holder);
  }

  private unpark(i: number): void {
    const holder = this.holders[i];
    if (!holder) return;
    const slice = this.slices[i]!;
    this.io.unobserve(holder);
    holder.replaceWith(slice);
    this.holders[i] = null;
    this.io.observe(slice);
    // Observing again reports the slice's height as laid out now: a change is caught there.
    this.ro.observe(slice);
  }
}
