// A long Markdown body is a row of pieces (see markdown-pieces), and only those near the
// viewport are ever built. Every piece has a place in the page from the start: until it is
// built, an empty block of its guessed height (a placeholder), so the sheet has its whole height
// and the scrollbar its whole range at once. A placeholder that comes near is built (parsed,
// cleaned and prepared by the caller) a few per task; a built piece that goes far is parked:
// taken out of the page and replaced by its placeholder at the height it was last laid out at,
// and brought back, the same element, when it comes near again. Beyond a number of built pieces
// the least recently near ones are let go altogether, back to their HTML, so what stays alive
// does not grow with the document.
//
// Heights come from a ResizeObserver and nearness from an IntersectionObserver, both reported
// after the engine's own layout: nothing here reads layout while the page is being rendered.
// When a piece lying wholly above the viewport changes height (built taller than its guess,
// the sheet's width changed, an image arrived) the sheet is scrolled by the difference, so that
// what the reader looks at stays put (engines without scroll anchoring do not do it for us, and
// the body opts out of it so that Chromium does not do it twice). After a jump (find, the
// contents, a link) the piece jumped to is the fixed point instead, until the reader scrolls.
export const PARKED_CLASS = "markdown-parked";
export const SLICE_CLASS = "markdown-slice";

export interface MarkdownWindowOptions {
  // Builds piece i: its cleaned and prepared slice, not yet in the page.
  build: (i: number) => HTMLElement;
  // A slice built from its HTML has just been put into the page.
  built?: (i: number, slice: HTMLElement) => void;
  // A built slice is let go (back to its HTML): whatever watches its elements lets them go too.
  released?: (i: number, slice: HTMLElement) => void;
  // A built slice has been laid out at this height.
  measured?: (i: number, height: number) => void;
  // How far beyond the viewport pieces are built and stay (an IntersectionObserver rootMargin).
  nearMargin?: string;
  // How long a piece brought in for a jump waits for the scroll to reach it before it may be
  // parked again.
  pinMs?: number;
  // Built pieces kept alive beyond those near the viewport.
  keepBuilt?: number;
  // Time per task for building near pieces (at least one is built per task).
  budgetMs?: number;
  schedule?: (next: () => void) => void;
}

export class MarkdownWindow {
  private readonly holders: HTMLElement[] = [];
  private readonly slices: (HTMLElement | null)[] = [];
  private readonly heights: (number | undefined)[] = []; // of the element now in the page
  private readonly measured: (number | undefined)[] = []; // of the slice, when last laid out
  private readonly near: boolean[] = [];
  private readonly distance: number[] = []; // from the viewport, when last reported near
  private readonly lastNear: number[] = [];
  private readonly pins = new Map<number, ReturnType<typeof setTimeout>>();
  private readonly indexOf = new WeakMap<Element, number>();
  private readonly wanted = new Set<number>(); // near placeholders waiting to be built
  private readonly io: IntersectionObserver;
  private readonly ro: ResizeObserver;
  private readonly pinMs: number;
  private readonly keepBuilt: number;
  private readonly budgetMs: number;
  private readonly schedule: (next: () => void) => void;
  private building = false;
  private alive = 0;
  private clock = 0;
  private anchor: number | null = null;
  private everything = false;
  private stopped = false;
  private readonly letGoOfAnchor = () => (this.anchor = null);

  constructor(
    private readonly sheet: HTMLElement,
    private readonly body: HTMLElement,
    private readonly options: MarkdownWindowOptions,
  ) {
    this.pinMs = options.pinMs ?? 3000;
    this.keepBuilt = options.keepBuilt ?? 24;
    this.budgetMs = options.budgetMs ?? 10;
    this.schedule = options.schedule ?? ((next) => setTimeout(next, 0));
    this.io = new IntersectionObserver((entries) => this.onNear(entries), {
      root: sheet,
      rootMargin: options.nearMargin ?? "100% 0px",
    });
    this.ro = new ResizeObserver((entries) => this.onResize(entries));
    // The reader moving the sheet themselves ends a jump's hold on the place.
    for (const type of ["wheel", "keydown", "pointerdown", "touchstart"])
      sheet.addEventListener(type, this.letGoOfAnchor, { passive: true });
  }

  get count(): number {
    return this.holders.length;
  }

  // Appends the placeholder of the next piece, `height` px tall.
  add(height: number): number {
    const i = this.holders.length;
    const holder = this.body.ownerDocument.createElement("div");
    holder.className = PARKED_CLASS;
    holder.style.height = `${height}px`;
    this.holders.push(holder);
    this.slices.push(null);
    this.heights.push(height);
    this.measured.push(undefined);
    this.near.push(false);
    this.distance.push(Infinity);
    this.lastNear.push(0);
    this.indexOf.set(holder, i);
    this.body.append(holder);
    this.watch(holder);
    return i;
  }

  // A new guess for a piece that has never been laid out; changes above the reader's place
  // are made up for by the scroll, as for any other change of height.
  guess(i: number, height: number): void {
    if (this.slices[i] || this.measuredHeight(i) !== undefined) return;
    this.holders[i]!.style.height = `${height}px`;
  }

  // True once piece i has been laid out (its placeholder then has the height it measured).
  measuredHeight(i: number): number | undefined {
    return this.measured[i];
  }

  // The built slice of piece i, in the page or parked; null while it is only HTML.
  slice(i: number): HTMLElement | null {
    return this.slices[i] ?? null;
  }

  inPage(i: number): boolean {
    return this.slices[i]?.isConnected === true;
  }

  // The piece an element of the body belongs to, or -1.
  pieceOf(el: Element): number {
    for (let e: Element | null = el; e; e = e.parentElement) {
      const i = this.indexOf.get(e);
      if (i !== undefined) return i;
    }
    return -1;
  }

  // Builds piece i (if it is not built) and puts it into the page; it stays there until the
  // scroll about to follow has brought it near (or the pin runs out), and it is the fixed point
  // of the reader's place until they scroll.
  show(i: number): HTMLElement | null {
    if (this.stopped || i < 0 || i >= this.count) return null;
    const slice = this.bring(i);
    this.anchor = i;
    this.takeHeightsAsLaidOut();
    const old = this.pins.get(i);
    if (old) clearTimeout(old);
    this.pins.set(
      i,
      setTimeout(() => {
        this.pins.delete(i);
        if (!this.near[i]) this.park(i);
      }, this.pinMs),
    );
    return slice;
  }

  // The heights as the page has them now. The jump that follows show() reads the layout as it
  // is, with every change made so far, while the resize observer reports some of those changes
  // only after the jump: counted from older heights, they would move the reader's place a
  // second time. (The page is laid out here once, and the jump reads that same layout.)
  private takeHeightsAsLaidOut(): void {
    for (let j = 0; j < this.count; j++) {
      const slice = this.slices[j];
      const holder = this.holders[j]!;
      // A placeholder is as tall as it was made (it has no border or padding).
      if (slice?.isConnected) this.heights[j] = slice.getBoundingClientRect().height;
      else if (holder.isConnected) this.heights[j] = parseFloat(holder.style.height);
    }
  }

  // Every piece built and in the page (printing lays out the whole document); they are parked
  // and let go again as usual once `showAll(false)` is called.
  showAll(on = true): void {
    this.everything = on;
    if (on) for (let i = 0; i < this.count; i++) this.bring(i);
    else for (let i = 0; i < this.count; i++) if (!this.near[i]) this.park(i);
  }

  stop(): void {
    this.stopped = true;
    this.io.disconnect();
    this.ro.disconnect();
    for (const t of this.pins.values()) clearTimeout(t);
    this.pins.clear();
    for (const type of ["wheel", "keydown", "pointerdown", "touchstart"])
      this.sheet.removeEventListener(type, this.letGoOfAnchor);
  }

  private watch(el: Element): void {
    this.io.observe(el);
    this.ro.observe(el);
  }

  private unwatch(el: Element): void {
    this.io.unobserve(el);
    this.ro.unobserve(el);
  }

  // Puts piece i's slice into the page, building it first when needed.
  bring(i: number): HTMLElement {
    let slice = this.slices[i];
    const fresh = !slice;
    if (!slice) {
      slice = this.options.build(i);
      slice.classList.add(SLICE_CLASS);
      this.slices[i] = slice;
      this.indexOf.set(slice, i);
      this.alive++;
      this.wanted.delete(i);
    }
    const holder = this.holders[i]!;
    if (holder.isConnected) {
      this.unwatch(holder);
      holder.replaceWith(slice);
      this.watch(slice);
    }
    if (fresh) this.options.built?.(i, slice);
    return slice;
  }

  private park(i: number): void {
    const slice = this.slices[i];
    const height = this.heights[i];
    if (!slice || !slice.isConnected || this.everything || this.pins.has(i)) return;
    if (height === undefined || this.measuredHeight(i) === undefined) return; // never laid out
    const holder = this.holders[i]!;
    holder.style.height = `${height}px`;
    this.unwatch(slice);
    slice.replaceWith(holder);
    this.watch(holder);
    this.letGo();
  }

  // Lets go of the least recently near parked slices beyond the number kept.
  private letGo(): void {
    if (this.alive <= this.keepBuilt) return;
    const parked: number[] = [];
    for (let i = 0; i < this.count; i++)
      if (this.slices[i] && !this.slices[i]!.isConnected && !this.pins.has(i)) parked.push(i);
    parked.sort((a, b) => this.lastNear[a]! - this.lastNear[b]!);
    for (const i of parked) {
      if (this.alive <= this.keepBuilt) break;
      const slice = this.slices[i]!;
      this.slices[i] = null;
      this.alive--;
      this.options.released?.(i, slice);
    }
  }

  private onNear(entries: IntersectionObserverEntry[]): void {
    if (this.stopped) return;
    for (const e of entries) {
      const i = this.indexOf.get(e.target);
      if (i === undefined) continue;
      // Only the element in the page speaks for its piece.
      if (e.target !== (this.slices[i]?.isConnected ? this.slices[i] : this.holders[i])) continue;
      this.near[i] = e.isIntersecting;
      if (e.isIntersecting) {
        this.lastNear[i] = ++this.clock;
        const view = e.rootBounds;
        const box = e.boundingClientRect;
        this.distance[i] = view
          ? Math.max(0, box.top - view.bottom, view.top - box.bottom)
          : Math.abs(box.top);
        this.unpin(i);
        if (this.slices[i]) this.bring(i);
        else this.want(i);
      } else {
        this.wanted.delete(i);
        this.park(i);
      }
    }
    // What is in the viewport itself is built right away (the observer reports in a task of its
    // own); the rest near it a task later.
    for (const i of this.wanted)
      if (this.distance[i] === 0) {
        this.buildSome();
        break;
      }
  }

  private want(i: number): void {
    this.wanted.add(i);
    if (this.building) return;
    this.building = true;
    this.schedule(() => {
      this.building = false;
      this.buildSome();
    });
  }

  // Builds the near placeholders nearest the viewport first, for as long as the budget allows.
  private buildSome(): void {
    if (this.stopped) return;
    const started = performance.now();
    while (this.wanted.size > 0) {
      let best = -1;
      for (const i of this.wanted)
        if (best < 0 || this.distance[i]! < this.distance[best]!) best = i;
      this.wanted.delete(best);
      if (this.near[best] && !this.slices[best]) this.bring(best);
      if (performance.now() - started >= this.budgetMs) break;
    }
    if (this.wanted.size > 0 && !this.building) {
      this.building = true;
      this.schedule(() => {
        this.building = false;
        this.buildSome();
      });
    }
  }

  private onResize(entries: ResizeObserverEntry[]): void {
    if (this.stopped) return;
    let shift = 0;
    let below = 0;
    let viewTop: number | null = null;
    for (const e of entries) {
      const i = this.indexOf.get(e.target);
      if (i === undefined) continue;
      const slice = this.slices[i];
      const current = slice?.isConnected ? slice : this.holders[i];
      if (e.target !== current) continue;
      const box = e.borderBoxSize?.[0];
      const height = box ? box.blockSize : e.contentRect.height;
      const before = this.heights[i];
      this.heights[i] = height;
      if (current === slice) {
        this.measured[i] = height;
        this.options.measured?.(i, height);
      }
      if (before !== undefined && height !== before) {
        let above: boolean;
        if (this.anchor !== null) above = i < this.anchor;
        else {
          // Layout is current inside a resize observation: these reads cost nothing extra.
          viewTop ??= this.sheet.getBoundingClientRect().top;
          above = current.getBoundingClientRect().bottom <= viewTop;
        }
        if (above) shift += height - before;
        else below += height - before;
      }
      if (current === slice && !this.near[i]) this.park(i);
    }
    if (shift !== 0) this.sheet.scrollTop += shift;
    // A reader at the very end (End, or read to the last line) stays there when the pieces
    // that came in there are taller than their placeholders.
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
}
