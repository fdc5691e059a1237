// @vitest-environment jsdom
// A long body put into the page piece by piece; jsdom lays nothing out, so the observers are
// inert stand-ins and the tests build pieces through the body's own calls.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LongMarkdownBody } from "../src/viewers/markdown-long-body";
import { PARKED_CLASS, SLICE_CLASS } from "../src/viewers/markdown-window";
import { sanitizeToFragment } from "../src/viewers/sanitize";

class Inert {
  observe() {}
  unobserve() {}
  disconnect() {}
}

const block = (i: number) =>
  `<h2 id="s">S${i}</h2><p onclick="x()">p <a href="javascript:y()">l</a></p><script>z()</script>` +
  `<iframe src="https://e.org"></iframe><div><img src="a.png" onerror="w()"><p id="p${i}">${"word ".repeat(4)}</p></div>`;
let html = "";
for (let i = 0; i < 60; i++) html += block(i);
// A heading inside document-supplied markup never starts a piece.
html +=
  '<details><summary>more</summary>\n<h2 id="inner">Inner</h2><p>x</p>\n</details>' + block(60);

let sheet: HTMLElement;
let body: HTMLElement;
let tasks: (() => void)[];

function open(options: { scanChars?: number } = {}) {
  let done = false;
  const prepared: ParentNode[] = [];
  const long = new LongMarkdownBody(html, body, sheet, {
    prepare: (root) => prepared.push(root),
    done: () => (done = true),
    schedule: (next) => tasks.push(next),
    minChars: 300,
    maxChars: 600,
    metrics: { lineHeight: 30, charsPerLine: 80, rem: 16 },
    scanChars: options.scanChars,
  });
  return { long, prepared, isDone: () => done };
}

beforeEach(() => {
  vi.stubGlobal("IntersectionObserver", Inert);
  vi.stubGlobal("ResizeObserver", Inert);
  // jsdom has no CSS.escape; the ids here need none.
  vi.stubGlobal("CSS", { escape: (s: string) => s });
  document.body.innerHTML =
    '<main class="content-sheet"><div class="markdown-content"></div></main>';
  sheet = document.querySelector(".content-sheet")!;
  body = document.querySelector(".markdown-content")!;
  tasks = [];
});
afterEach(() => vi.unstubAllGlobals());

describe("a long body in pieces", () => {
  it("is complete once every piece has its place, the first one built", () => {
    const { long, isDone } = open({ scanChars: 2000 });
    expect(isDone()).toBe(false);
    expect(body.children[0]!.className).toBe(SLICE_CLASS);
    expect(body.children[0]!.querySelector("h2")!.textContent).toBe("S0");
    while (tasks.length) tasks.shift()!();
    expect(isDone()).toBe(true);
    expect(long.pieces.length).toBeGreaterThan(10);
    expect(body.children.length).toBe(long.pieces.length);
    expect(
      Array.from(body.children)
        .slice(1)
        .every((c) => c.className === PARKED_CLASS),
    ).toBe(true);
  });

  it("cleans every piece before it is in the page, and ends as cleaning the whole at once does", () => {
    const { long, prepared } = open();
    while (tasks.length) tasks.shift()!();
    long.buildAll();
    expect(prepared.length).toBe(long.pieces.length);
    const once = document.createElement("div");
    once.append(sanitizeToFragment(html));
    const built = Array.from(body.children)
      .map((c) => c.innerHTML)
      .join("");
    expect(built).toBe(once.innerHTML);
    expect(built).not.toMatch(/script|onclick|onerror|iframe|javascript/);
  });

  it("finds the n-th element of an id in a piece not built, building it", () => {
    const { long } = open();
    while (tasks.length) tasks.shift()!();
    // Every section's heading has the id "s"; their keys tell them apart.
    expect(long.headingKeys.slice(0, 3)).toEqual(["s", "s 1", "s 2"]);
    expect(long.headingKeys).toContain("inner");
    const h = long.elementById("s", 42)!;
    expect(h.textContent).toBe("S42");
    expect(h.isConnected).toBe(true);
    expect(long.elementById("inner")!.textContent).toBe("Inner");
    expect(long.elementById("p59")!.tagName).toBe("P");
    expect(long.elementById("missing")).toBeNull();
    // The headings of a built piece come with their keys.
    const piece = long.window.pieceOf(h);
    expect(long.headingsIn(piece).find((x) => x.el === h)?.key).toBe("s 42");
  });
});
