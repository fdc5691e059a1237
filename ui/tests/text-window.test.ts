import { describe, expect, it } from "vitest";
import { headLines, searchTextFile, TEXT_BLOCK, TextLineCache } from "../src/viewers/text-window";
import { installFakeHost } from "./fake-transport";

// A back end holding a text of `lines` lines named "L<k>"; lines listed in `long` come back cut.
function textHost(lines: number, long: number[] = []) {
  return installFakeHost({
    text_lines: (args) => {
      const { start, count } = args as { start: number; count: number };
      const out: string[] = [];
      for (let k = start; k < Math.min(lines, start + count); k++) out.push(`L${k}`);
      return {
        start,
        lines: out,
        cut: long.filter((k) => k >= start && k < start + out.length).map((k) => k - start),
        line_count: lines,
      };
    },
  });
}

describe("headLines", () => {
  it.each([
    [
      "a\nb\n",
      false,
      [
        ["a", false],
        ["b", false],
      ],
    ],
    [
      "a\r\nb\r\n\r\n",
      false,
      [
        ["a", false],
        ["b", false],
        ["", false],
      ],
    ],
    ["a\rb\n", false, [["a\rb", false]]], // a lone CR stays in the line
    ["one long line cut sho", false, [["one long line cut sho", true]]],
    ["whole", true, [["whole", false]]],
    ["", false, []],
  ])("splits %j", (head, complete, expected) => {
    expect(headLines(head, complete).map((l) => [l.text, l.cut])).toEqual(expected);
  });
});

describe("TextLineCache", () => {
  it("draws the head at once and fetches only blocks past it, once each", async () => {
    const host = textHost(10 * TEXT_BLOCK);
    const head = Array.from({ length: TEXT_BLOCK + 20 }, (_, k) => ({ text: `L${k}`, cut: false }));
    let changes = 0;
    const cache = new TextLineCache("/big.log", 10 * TEXT_BLOCK, head, () => changes++);
    expect(cache.has(0, TEXT_BLOCK)).toBe(true);
    await cache.ensure(0, TEXT_BLOCK); // all in the head
    expect(host.callsTo("text_lines")).toHaveLength(0);
    // Block 1 is only partly in the head: it is fetched, and the head's lines still show meanwhile.
    expect(cache.line(TEXT_BLOCK + 5)?.text).toBe(`L${TEXT_BLOCK + 5}`);
    await Promise.all([
      cache.ensure(TEXT_BLOCK + 10, 2 * TEXT_BLOCK + 3),
      cache.ensure(2 * TEXT_BLOCK, 2 * TEXT_BLOCK + 1),
    ]);
    expect(host.callsTo("text_lines").map((a) => a!.start)).toEqual([TEXT_BLOCK, 2 * TEXT_BLOCK]);
    expect(cache.line(2 * TEXT_BLOCK + 2)).toEqual({ text: `L${2 * TEXT_BLOCK + 2}`, cut: false });
    expect(changes).toBe(2);
  });

  it("asks nothing past the last line and reads a window at the end", async () => {
    const count = 3 * TEXT_BLOCK + 7;
    const host = textHost(count, [count - 1]);
    const cache = new TextLineCache("/big.log", count, [], () => {});
    await cache.ensure(count - 3, count + 400);
    expect(host.callsTo("text_lines").map((a) => a!.start)).toEqual([3 * TEXT_BLOCK]);
    expect(cache.line(count - 1)).toEqual({ text: `L${count - 1}`, cut: true });
    expect(cache.line(count)).toBeUndefined();
    expect(cache.has(count - 7, count)).toBe(true);
    expect(cache.has(0, 1)).toBe(false);
  });

  it("keeps a bounded number of blocks, dropping those farthest away", async () => {
    textHost(100 * TEXT_BLOCK);
    const cache = new TextLineCache("/big.log", 100 * TEXT_BLOCK, [], () => {});
    for (let b = 0; b < 40; b++) await cache.ensure(b * TEXT_BLOCK, b * TEXT_BLOCK + 1);
    expect(cache.has(39 * TEXT_BLOCK, 40 * TEXT_BLOCK)).toBe(true);
    expect(cache.has(0, 1)).toBe(false); // the first blocks went
  });

  it("keeps the head's cut first line until the block that holds it all is in", async () => {
    textHost(2000);
    const cache = new TextLineCache(
      "/one-line.txt",
      2000,
      headLines("x".repeat(50), false),
      () => {},
    );
    expect(cache.line(0)).toEqual({ text: "x".repeat(50), cut: true });
    expect(cache.has(0, 1)).toBe(true);
    await cache.ensure(0, 1);
    expect(cache.line(0)?.text).toBe("L0");
  });

  it("records an error answer and drops late answers after dispose", async () => {
    installFakeHost({
      text_lines: () => {
        throw "encoding error: UTF-8 decode failed: invalid utf-8 sequence of 1 bytes from index 3";
      },
    });
    const cache = new TextLineCache("/bad.txt", 5000, [], () => {});
    await cache.ensure(1000, 1001);
    expect(cache.error).toBe(
      "encoding error: UTF-8 decode failed: invalid utf-8 sequence of 1 bytes from index 3",
    );
    textHost(5000);
    const late = new TextLineCache("/big.log", 5000, [], () => {});
    const job = late.ensure(0, 1);
    late.dispose();
    await job;
    expect(late.line(0)).toBeUndefined();
  });
});

describe("searchTextFile", () => {
  it("turns the back end's answer into find matches, one per ordinal", async () => {
    const host = installFakeHost({
      text_search: () => ({ lines: [3, 3, 1_999_999], ordinals: [0, 1, 0], more: false }),
    });
    const found = await searchTextFile("/big.log", "needle", true);
    expect(found.map((m) => [m.unit, m.ordinal])).toEqual([
      [3, 0],
      [3, 1],
      [1_999_999, 0],
    ]);
    expect(host.callsTo("text_search")).toEqual([
      { path: "/big.log", query: "needle", case_sensitive: true },
    ]);
    expect(await searchTextFile("/big.log", "", false)).toEqual([]);
    expect(host.callsTo("text_search")).toHaveLength(1);
  });
});
