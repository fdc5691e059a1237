// @vitest-environment jsdom
// The window over a long Markdown body, driven by hand-fed observers: jsdom lays nothing out,
// so the tests say which pieces are near and how tall each one is, as the engine would.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MarkdownWindow, PARKED_CLASS, SLICE_CLASS } from "../src/viewers/markdown-window";
import { WindowFindSource, type FindPieces } from "../src/viewers/markdown-find";

class FakeIntersection {
  static last: FakeIntersection;
  readonly targets = new Set<Element>();
  constructor(readonly callback: IntersectionObserverCallback) {
    FakeIntersection.last = this;
  }
  observe(el: Element) {
    this.targets.add(el);
  }
  unobserve(el: Element) {
    this.targets.delete(el);
  }
  disconnect() {
    this.targets.clear();
  }
  // `away`: px between the element and the viewport.
  report(el: Element, near: boolean, away = 0) {
    if (!this.targets.has(el)) return;
    const entry = {
      target: el,
      isIntersecting: near,
      rootBounds: { top: 0, bottom: 800 },
      boundingClientRect: { top: 800 + away, bottom: 900 + away },
    };
    this.callback([entry as unknown as IntersectionObserverEntry], this as never);
  }
}

class FakeResize {
  static last: FakeResize;
  readonly targets = new Set<Element>();
  constructor(readonly callback: ResizeObserverCallback) {
    FakeResize.last = this;
  }
  observe(el: Element) {
    this.targets.add(el);
  }
  unobserve(el: Element) {
    this.targets.delete(el);
  }
  disconnect() {
    this.targets.clear();
  }
  report(el: Element, height: number) {
    if (!this.targets.has(el)) return;
    this.callback(
      [{ target: el, borderBoxSize: [{ blockSize: height, inlineSize: 600 }] } as never],
      this as unknown as ResizeObserver,
    );
  }
}

let sheet: HTMLElement;
let body: HTMLElement;
let tasks: (() => void)[];
const run = () => {
  while (tasks.length) tasks.shift()!();
};
const io = () => FakeIntersection.last;
const ro = () => FakeResize.last;
const child = (i: number) => body.children[i] as HTMLElement;

const PIECES = [
  '<h2 id="one">One</h2><p>alpha <em>beta</em> gamma</p>',
  '<h2 id="two">Two</h2><p>delta beta</p><p>beta again</p>',
  '<h2 id="three">Three</h2><ul><li>beta <a href="#x">in</a> a list</li></ul>',
];

// A window over pieces of HTML, each guessed at 1000 px; building one is counted.
function windowOver(pieces: string[], options: { keepBuilt?: number; budgetMs?: number } = {}) {
  const builds: number[] = [];
  const released: number[] = [];
  const win = new MarkdownWindow(sheet, body, {
    build: (i) => {
      builds.push(i);
      const s = document.createElement("div");
      s.innerHTML = pieces[i]!;
      return s;
    },
    released: (i) => released.push(i),
    pinMs: 50,
    schedule: (next) => tasks.push(next),
    ...options,
  });
  for (let i = 0; i < pieces.length; i++) win.add(1000);
  const findPieces: FindPieces = {
    get count() {
      return win.count;
    },
    slice: (i) => win.slice(i),
    inPage: (i) => win.inPage(i),
    html: (i) => pieces[i]!,
    show: (i) => win.show(i),
  };
  return { win, builds, released, findPieces };
}

// Brings piece i near, builds it and lays it out at `height`.
function near(i: number, height = 1000, away = 0) {
  io().report(child(i), true, away);
  run();
  io().report(child(i), true, away);
  ro().report(child(i), height);
}

beforeEach(() => {
  vi.stubGlobal("IntersectionObserver", FakeIntersection);
  vi.stubGlobal("ResizeObserver", FakeResize);
  document.body.innerHTML =
    '<main class="content-sheet"><div class="markdown-content"></div></main>';
  sheet = document.querySelector(".content-sheet")!;
  body = document.querySelector(".markdown-content")!;
  tasks = [];
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("the window over a long Markdown body", () => {
  it("has a placeholder of its guessed height for every piece and builds those that come near", () => {
    const { win, builds } = windowOver(PIECES);
    expect(
      Array.from(body.children).map((c) => [c.className, (c as HTMLElement).style.height]),
    ).toEqual([
      [PARKED_CLASS, "1000px"],
      [PARKED_CLASS, "1000px"],
      [PARKED_CLASS, "1000px"],
    ]);
    // Nearness asks for a build a task later, nearest to the viewport first; what is in the
    // viewport itself is built at once, with what waits near it.
    io().report(child(2), true, 500);
    expect(builds).toEqual([]);
    expect(tasks.length).toBe(1);
    io().report(child(1), true, 0);
    expect(builds).toEqual([1, 2]);
    run();
    expect(builds).toEqual([1, 2]);
    expect(child(1).className).toBe(SLICE_CLASS);
    expect(child(1).querySelector("h2")!.id).toBe("two");
    // One that went far again before its turn is not built.
    io().report(child(0), true, 300);
    io().report(child(0), false);
    run();
    expect(builds).toEqual([1, 2]);
    expect(win.slice(0)).toBeNull();
  });

  it("builds a few near pieces per task, within its budget", () => {
    let now = 0;
    const clock = vi.spyOn(performance, "now").mockImplementation(() => now);
    try {
      const pieces = Array.from({ length: 6 }, (_, i) => `<p>${i}</p>`);
      const { builds } = windowOver(pieces, { budgetMs: 10 });
      // Every build takes 6 ms of the clock.
      const build = builds.push.bind(builds);
      builds.push = (...i: number[]) => ((now += 6), build(...i));
      for (let i = 0; i < 6; i++) io().report(child(i), true, i + 1);
      const perTask: number[] = [];
      while (tasks.length) {
        const before = builds.length;
        tasks.shift()!();
        perTask.push(builds.length - before);
      }
      expect(perTask).toEqual([2, 2, 2]);
    } finally {
      clock.mockRestore();
    }
  });

  it("parks a far built piece at its measured height and brings the same element back", () => {
    const { win, builds } = windowOver(PIECES);
    near(1, 1234);
    const slice = win.slice(1)!;
    io().report(slice, false);
    expect(child(1).className).toBe(PARKED_CLASS);
    expect(child(1).style.height).toBe("1234px");
    io().report(child(1), true);
    expect(child(1)).toBe(slice);
    expect(builds).toEqual([1]);
  });

  it("does not park a piece before it has been laid out", () => {
    const { win } = windowOver(PIECES);
    io().report(child(0), true);
    run();
    const slice = win.slice(0)!;
    io().report(slice, false);
    expect(child(0)).toBe(slice);
    ro().report(slice, 300);
    expect(child(0).className).toBe(PARKED_CLASS);
  });

  it("lets go of the least recently near pieces beyond those it keeps, and builds them anew", () => {
    const pieces = Array.from({ length: 5 }, (_, i) => `<p>piece ${i}</p>`);
    const { win, builds, released } = windowOver(pieces, { keepBuilt: 2 });
    for (let i = 0; i < 4; i++) {
      near(i);
      io().report(win.slice(i)!, false);
    }
    expect(released).toEqual([0, 1]);
    expect([0, 1, 2, 3].map((i) => win.slice(i) !== null)).toEqual([false, false, true, true]);
    // Let go, it keeps its measured height and is built again from its HTML when near.
    expect(child(0).style.height).toBe("1000px");
    near(0);
    expect(builds).toEqual([0, 1, 2, 3, 0]);
    expect(child(0).textContent).toBe("piece 0");
  });

  it("takes new guesses only for pieces never laid out", () => {
    const { win } = windowOver(PIECES);
    near(0, 700);
    win.guess(0, 50);
    win.guess(1, 1500);
    expect(win.slice(0)!.style.height).toBe("");
    expect(child(1).style.height).toBe("1500px");
  });

  it("builds a piece jumped to at once and holds it until the scroll has reached it", () => {
    vi.useFakeTimers();
    const { win, builds } = windowOver(PIECES);
    const slice = win.show(2)!;
    expect(builds).toEqual([2]);
    expect(slice.isConnected).toBe(true);
    ro().report(slice, 900);
    // Still far while the scroll is on its way: it stays until the pin runs out.
    io().report(slice, false);
    expect(slice.isConnected).toBe(true);
    vi.advanceTimersByTime(60);
    expect(slice.isConnected).toBe(false);
  });

  it("keeps the reader's place when a piece above the viewport comes in taller", () => {
    windowOver(PIECES);
    const rect = (top: number, bottom: number) => () => ({ top, bottom }) as DOMRect;
    sheet.getBoundingClientRect = rect(0, 800);
    Object.defineProperty(sheet, "clientHeight", { value: 800 });
    Object.defineProperty(sheet, "scrollHeight", { value: 20000 });
    sheet.scrollTop = 1500;
    // The first piece is built above the viewport, 200 px taller than its guess.
    io().report(child(0), true);
    run();
    child(0).getBoundingClientRect = rect(-1500, -300);
    ro().report(child(0), 1200);
    expect(sheet.scrollTop).toBe(1700);
    // One below the viewport moves nothing the reader sees.
    io().report(child(2), true);
    run();
    child(2).getBoundingClientRect = rect(900, 1900);
    ro().report(child(2), 1100);
    expect(sheet.scrollTop).toBe(1700);
  });

  it("after a jump holds the piece jumped to in place until the reader scrolls", () => {
    const { win } = windowOver(PIECES);
    const rect = (top: number, bottom: number) => () => ({ top, bottom }) as DOMRect;
    sheet.getBoundingClientRect = rect(0, 800);
    Object.defineProperty(sheet, "clientHeight", { value: 800 });
    Object.defineProperty(sheet, "scrollHeight", { value: 20000 });
    win.show(2);
    sheet.scrollTop = 2000;
    // The piece before it comes in taller while it straddles the viewport's top.
    io().report(child(1), true);
    run();
    child(1).getBoundingClientRect = rect(-900, 300);
    ro().report(child(1), 1300);
    expect(sheet.scrollTop).toBe(2300);
    // Once the reader scrolls, only what lies wholly above the viewport counts again.
    sheet.dispatchEvent(new Event("wheel"));
    child(1).getBoundingClientRect = rect(-900, 500);
    ro().report(child(1), 1500);
    expect(sheet.scrollTop).toBe(2300);
  });

  it("does not count twice a change the jump already saw but the observer reports after it", () => {
    const { win } = windowOver(PIECES);
    sheet.getBoundingClientRect = () => ({ top: 0, bottom: 800 }) as DOMRect;
    // A new guess for the piece above, laid out by the time the jump reads the page…
    win.guess(1, 1500);
    win.show(2);
    sheet.scrollTop = 2500;
    // …and reported by the observer only afterwards: the place the jump chose stays.
    ro().report(child(1), 1500);
    expect(sheet.scrollTop).toBe(2500);
    // A change that comes after the jump is still made up for.
    ro().report(child(1), 1700);
    expect(sheet.scrollTop).toBe(2700);
  });

  it("keeps a reader at the very end there when the last pieces come in taller", () => {
    windowOver(PIECES);
    const rect = (top: number, bottom: number) => () => ({ top, bottom }) as DOMRect;
    sheet.getBoundingClientRect = rect(0, 800);
    let height = 3000;
    Object.defineProperty(sheet, "clientHeight", { value: 800 });
    Object.defineProperty(sheet, "scrollHeight", { get: () => height });
    sheet.scrollTop = 2200;
    io().report(child(2), true);
    run();
    child(2).getBoundingClientRect = rect(-200, 800);
    height = 3300;
    ro().report(child(2), 1300);
    expect(sheet.scrollTop).toBe(2500);
    // Away from the end, a taller piece below leaves the place alone.
    sheet.scrollTop = 1000;
    height = 3500;
    ro().report(child(2), 1500);
    expect(sheet.scrollTop).toBe(1000);
  });

  it("puts every piece into the page for printing, and parks them again after", () => {
    const { win } = windowOver(PIECES);
    win.showAll(true);
    expect(Array.from(body.children).map((c) => c.className)).toEqual(Array(3).fill(SLICE_CLASS));
    for (let i = 0; i < 3; i++) ro().report(child(i), 1000);
    win.showAll(false);
    expect(Array.from(body.children).map((c) => c.className)).toEqual(Array(3).fill(PARKED_CLASS));
  });

  it("stops watching once stopped", () => {
    const { win } = windowOver(PIECES);
    win.stop();
    io().report(child(0), true);
    run();
    expect(win.slice(0)).toBeNull();
  });
});

describe("find over a long body", () => {
  it("searches built and unbuilt pieces block by block and builds the piece of a match it shows", async () => {
    const { win, findPieces, builds } = windowOver(PIECES);
    near(0);
    const source = new WindowFindSource(findPieces, { pause: async () => {} });
    const found = await source.search("beta", false);
    // A match never runs across blocks; the text of one block crosses its inline markup.
    expect(found!.map((m) => source.text(m.unit))).toEqual([
      "alpha beta gamma",
      "delta beta",
      "beta again",
      "beta in a list",
    ]);
    expect(found!.map((m) => [m.ordinal, m.start, m.end])).toEqual([
      [0, 6, 10],
      [0, 6, 10],
      [0, 0, 4],
      [0, 0, 4],
    ]);
    expect(builds).toEqual([0]);
    const last = found![3]!.unit;
    // Not built: nothing to mark until it is shown.
    expect(source.drawn(last)).toBeNull();
    expect(source.textNodes(last)).toEqual([]);
    const el = await source.reveal(last);
    expect(builds).toEqual([0, 2]);
    expect(el?.tagName).toBe("LI");
    expect(win.inPage(2)).toBe(true);
    expect(
      source
        .textNodes(last)
        .map((n) => n.data)
        .join(""),
    ).toBe("beta in a list");
    // Case is matched when asked for.
    expect(await source.search("Beta", true)).toEqual([]);
  });

  it("reads no text of what the cleaning removes from a piece not built", async () => {
    const { findPieces } = windowOver([
      "<p>kept</p><script>kept()</script><iframe>kept</iframe><noscript><p>kept</p></noscript>",
    ]);
    const source = new WindowFindSource(findPieces, { pause: async () => {} });
    expect((await source.search("kept", false))!.length).toBe(1);
  });

  it("answers null for a search overtaken by a newer one", async () => {
    const { findPieces } = windowOver(PIECES);
    // Every piece hands the page back, so the first search is still on its way when the
    // second starts.
    const source = new WindowFindSource(findPieces, { budgetMs: -1, pause: async () => {} });
    const first = source.search("beta", false);
    const second = source.search("gamma", false);
    expect(await first).toBeNull();
    expect((await second)!.map((m) => source.text(m.unit))).toEqual(["alpha beta gamma"]);
  });

  it("reads a block's text again once it was rewritten (code coloured)", async () => {
    const { win, findPieces } = windowOver(PIECES);
    near(0);
    const source = new WindowFindSource(findPieces, { pause: async () => {} });
    const [m] = (await source.search("gamma", false))!;
    const p = win.slice(0)!.querySelector("p")!;
    p.innerHTML = "<span>alpha beta </span><span>gamma</span>";
    expect(
      source
        .textNodes(m!.unit)
        .map((n) => n.data)
        .join(""),
    ).toBe("alpha beta gamma");
  });
});
