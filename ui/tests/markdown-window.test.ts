// @vitest-environment jsdom
// The window over a long Markdown body, driven by hand-fed observers: jsdom lays nothing out,
// so the tests say which slices are near and how tall each one is, as the engine would.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MarkdownWindow, PARKED_CLASS } from "../src/viewers/markdown-window";
import { WindowFindSource } from "../src/viewers/markdown-find";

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
  report(el: Element, near: boolean) {
    if (!this.targets.has(el)) return;
    this.callback(
      [{ target: el, isIntersecting: near } as unknown as IntersectionObserverEntry],
      this as unknown as IntersectionObserver,
    );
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

function slice(html: string): HTMLElement {
  const s = document.createElement("div");
  s.className = "markdown-slice";
  s.innerHTML = html;
  body.append(s);
  return s;
}

// A window over three slices, each laid out at 1000 px; the first is near the viewport.
function threeSlices() {
  const win = new MarkdownWindow(sheet, { pinMs: 50 });
  const slices = [
    slice('<h2 id="one">One</h2><p>alpha <em>beta</em> gamma</p>'),
    slice('<h2 id="two">Two</h2><p>delta beta</p><p>beta again</p>'),
    slice('<h2 id="three">Three</h2><ul><li>beta <a href="#x">in</a> a list</li></ul>'),
  ];
  for (const s of slices) {
    win.add(s);
    FakeResize.last.report(s, 1000);
  }
  FakeIntersection.last.report(slices[0]!, true);
  FakeIntersection.last.report(slices[1]!, false);
  FakeIntersection.last.report(slices[2]!, false);
  return { win, slices };
}

beforeEach(() => {
  vi.stubGlobal("IntersectionObserver", FakeIntersection);
  vi.stubGlobal("ResizeObserver", FakeResize);
  document.body.innerHTML =
    '<main class="content-sheet"><div class="markdown-content"></div></main>';
  sheet = document.querySelector(".content-sheet")!;
  body = document.querySelector(".markdown-content")!;
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("the window over a long Markdown body", () => {
  it("parks far slices as blocks of their height and brings the same element back", () => {
    const { win, slices } = threeSlices();
    const children = Array.from(body.children);
    expect(children[0]).toBe(slices[0]);
    expect(children.slice(1).map((c) => [c.className, (c as HTMLElement).style.height])).toEqual([
      [PARKED_CLASS, "1000px"],
      [PARKED_CLASS, "1000px"],
    ]);
    expect([win.parked(0), win.parked(1), win.parked(2)]).toEqual([false, true, true]);
    // The placeholder coming near puts the slice back, content and all.
    FakeIntersection.last.report(children[1]!, true);
    expect(body.children[1]).toBe(slices[1]);
    expect(slices[1]!.querySelector("h2")!.id).toBe("two");
  });

  it("does not park a slice before its height is known", () => {
    const win = new MarkdownWindow(sheet);
    const s = slice("<p>x</p>");
    win.add(s);
    FakeIntersection.last.report(s, false);
    expect(body.firstElementChild).toBe(s);
    // Its first layout parks it, since it is far.
    FakeResize.last.report(s, 300);
    expect(body.firstElementChild!.className).toBe(PARKED_CLASS);
  });

  it("finds elements in parked slices, in order, and shows one until the scroll reaches it", () => {
    vi.useFakeTimers();
    const { win, slices } = threeSlices();
    const headings = win.querySelectorAll("h2");
    expect(headings.map((h) => h.id)).toEqual(["one", "two", "three"]);
    expect(win.sliceOf(headings[2]!)).toBe(2);
    win.show(headings[2]!);
    expect(headings[2]!.isConnected).toBe(true);
    // Still far while the scroll is on its way: it stays until the pin runs out.
    FakeIntersection.last.report(slices[2]!, false);
    expect(slices[2]!.isConnected).toBe(true);
    vi.advanceTimersByTime(60);
    expect(slices[2]!.isConnected).toBe(false);
    // Shown again and reached this time: it stays as long as it is near.
    win.show(headings[2]!);
    FakeIntersection.last.report(slices[2]!, true);
    vi.advanceTimersByTime(60);
    expect(slices[2]!.isConnected).toBe(true);
  });

  it("keeps the reader's place when a slice above the viewport comes back taller", () => {
    const { slices } = threeSlices();
    const rect = (top: number, bottom: number) => () => ({ top, bottom }) as DOMRect;
    sheet.getBoundingClientRect = rect(0, 800);
    Object.defineProperty(sheet, "clientHeight", { value: 800 });
    Object.defineProperty(sheet, "scrollHeight", { value: 20000 });
    sheet.scrollTop = 5000;
    // The second slice comes back above the viewport, 200 px taller than when it was parked.
    FakeIntersection.last.report(body.children[1]!, true);
    slices[1]!.getBoundingClientRect = rect(-1500, -300);
    FakeResize.last.report(slices[1]!, 1200);
    expect(sheet.scrollTop).toBe(5200);
    // One below the viewport moves nothing the reader sees.
    FakeIntersection.last.report(body.children[2]!, true);
    slices[2]!.getBoundingClientRect = rect(900, 1900);
    FakeResize.last.report(slices[2]!, 1100);
    expect(sheet.scrollTop).toBe(5200);
  });

  it("keeps a reader at the very end there when the last slices come back taller", () => {
    const { slices } = threeSlices();
    const rect = (top: number, bottom: number) => () => ({ top, bottom }) as DOMRect;
    sheet.getBoundingClientRect = rect(0, 800);
    let height = 3000;
    Object.defineProperty(sheet, "clientHeight", { value: 800 });
    Object.defineProperty(sheet, "scrollHeight", { get: () => height });
    sheet.scrollTop = 2200;
    FakeIntersection.last.report(body.children[2]!, true);
    slices[2]!.getBoundingClientRect = rect(-200, 800);
    height = 3300;
    FakeResize.last.report(slices[2]!, 1300);
    expect(sheet.scrollTop).toBe(2500);
    // Away from the end, a taller slice below leaves the place alone.
    sheet.scrollTop = 1000;
    height = 3500;
    FakeResize.last.report(slices[2]!, 1500);
    expect(sheet.scrollTop).toBe(1000);
  });

  it("stops watching once stopped", () => {
    const { win, slices } = threeSlices();
    win.stop();
    FakeIntersection.last.report(slices[0]!, false);
    expect(slices[0]!.isConnected).toBe(true);
  });
});

describe("find over a windowed body", () => {
  it("searches parked slices block by block and shows the block of a match", async () => {
    const { win, slices } = threeSlices();
    const source = new WindowFindSource(win, { pause: async () => {} });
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
    const last = found![3]!.unit;
    // Parked: nothing to mark until it is shown.
    expect(source.drawn(last)).toBeNull();
    expect(source.textNodes(last)).toEqual([]);
    const el = await source.reveal(last);
    expect(el?.tagName).toBe("LI");
    expect(slices[2]!.isConnected).toBe(true);
    expect(
      source
        .textNodes(last)
        .map((n) => n.data)
        .join(""),
    ).toBe("beta in a list");
    // Case is matched when asked for.
    expect(await source.search("Beta", true)).toEqual([]);
  });

  it("answers null for a search overtaken by a newer one", async () => {
    const { win } = threeSlices();
    // Every slice hands the page back, so the first search is still on its way when the
    // second starts.
    const source = new WindowFindSource(win, { budgetMs: -1, pause: async () => {} });
    const first = source.search("beta", false);
    const second = source.search("gamma", false);
    expect(await first).toBeNull();
    expect((await second)!.map((m) => source.text(m.unit))).toEqual(["alpha beta gamma"]);
  });

  it("reads a block's text again once it was rewritten (code coloured)", async () => {
    const { win, slices } = threeSlices();
    const source = new WindowFindSource(win, { pause: async () => {} });
    const [m] = (await source.search("gamma", false))!;
    const p = slices[0]!.querySelector("p")!;
    p.innerHTML = "<span>alpha beta </span><span>gamma</span>";
    expect(
      source
        .textNodes(m!.unit)
        .map((n) => n.data)
        .join(""),
    ).toBe("alpha beta gamma");
  });
});
