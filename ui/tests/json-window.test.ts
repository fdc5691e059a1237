import { describe, expect, it } from "vitest";
import { BLOCK, drawnLine, foldingOf, JsonLineCache } from "../src/viewers/json-window";
import type { JsonWindowLine } from "../src/commands/types";
import { installFakeHost } from "./fake-transport";

// A back end laying out a root array of `n` scalars: shown lines are "[", the elements and "]",
// unless the root is closed by hand (then only "[").
function arrayHost(n: number) {
  return installFakeHost({
    json_lines: (args) => {
      const { start, count, choices } = args as {
        start: number;
        count: number;
        choices: [number, boolean][];
      };
      const closed = choices.some(([line, open]) => line === 0 && !open);
      const total = closed ? 1 : n + 2;
      const lines: JsonWindowLine[] = [];
      for (let k = start; k < Math.min(total, start + count); k++) {
        if (k === 0)
          lines.push({
            line: 0,
            depth: 0,
            kind: "array",
            key: null,
            count: n,
            open: !closed,
            close: n + 1,
            array: true,
          });
        else if (k === n + 1)
          lines.push({ line: k, depth: 0, kind: "close", array: true, text: "]" });
        else
          lines.push({
            line: k,
            depth: 1,
            kind: "scalar",
            key: String(k - 1),
            value: String(k - 1),
            text: String(k - 1),
          });
      }
      return { start, total, line_count: n + 2, lines };
    },
  });
}

describe("JsonLineCache", () => {
  it("learns the shown length from its first block and fetches each block once", async () => {
    const host = arrayHost(1000);
    let changes = 0;
    const cache = new JsonLineCache(
      "/big.json",
      "sorted",
      foldingOf(false, new Map()),
      () => changes++,
    );
    expect(cache.total).toBeNull();
    await cache.ensure(0, 1);
    expect(cache.total).toBe(1002);
    await Promise.all([cache.ensure(0, BLOCK + 10), cache.ensure(BLOCK, BLOCK + 5)]);
    const starts = host.callsTo("json_lines").map((a) => (a as { start: number }).start);
    expect(starts).toEqual([0, BLOCK]);
    expect(cache.line(BLOCK + 3)?.value).toBe(String(BLOCK + 2));
    // Past the end nothing more is asked for.
    await cache.ensure(1002, 5000);
    expect(host.callsTo("json_lines")).toHaveLength(2);
    expect(changes).toBe(2);
  });

  it("sends the folding with every window and reads the last line", async () => {
    const host = arrayHost(5000);
    const closed = new JsonLineCache(
      "/big.json",
      "file",
      foldingOf(false, new Map([[0, false]])),
      () => {},
    );
    await closed.ensure(0, 50);
    expect(closed.total).toBe(1);
    expect(host.callsTo("json_lines")[0]).toMatchObject({
      order: "file",
      expand_all: false,
      choices: [[0, false]],
    });

    const all = new JsonLineCache("/big.json", "sorted", foldingOf(true, new Map()), () => {});
    await all.ensure(0, 1);
    await all.ensure(5001, 5002);
    expect(all.line(5001)?.kind).toBe("close");
    expect(all.line(5000)?.value).toBe("4999");
  });

  it("keeps a bounded number of blocks however far the reader scrolls", async () => {
    arrayHost(200_000);
    const cache = new JsonLineCache("/big.json", "sorted", foldingOf(false, new Map()), () => {});
    for (let k = 0; k < 200_000; k += BLOCK * 3) await cache.ensure(k, k + 40);
    expect(cache.heldBlocks).toBeLessThanOrEqual(30);
    expect(cache.line(0)).toBeUndefined(); // the farthest blocks went first
  });

  it("drops answers that arrive after it is disposed", async () => {
    arrayHost(10);
    let changes = 0;
    const cache = new JsonLineCache(
      "/big.json",
      "sorted",
      foldingOf(false, new Map()),
      () => changes++,
    );
    const pending = cache.ensure(0, 5);
    cache.dispose();
    await pending;
    expect(changes).toBe(0);
    expect(cache.line(0)).toBeUndefined();
  });

  it("reports the back end's error", async () => {
    installFakeHost({
      json_lines: () => {
        throw "Invalid JSON: trailing comma at line 1 column 9";
      },
    });
    const cache = new JsonLineCache("/bad.json", "sorted", foldingOf(false, new Map()), () => {});
    await cache.ensure(0, 1);
    expect(cache.error).toBe("Invalid JSON: trailing comma at line 1 column 9");
  });
});

describe("foldingOf and drawnLine", () => {
  it("orders hand-made choices by line", () => {
    expect(
      foldingOf(
        true,
        new Map([
          [9, false],
          [2, true],
        ]),
      ),
    ).toEqual({
      expand_all: true,
      choices: [
        [2, true],
        [9, false],
      ],
    });
  });

  it.each<[JsonWindowLine, unknown]>([
    [
      { line: 4, depth: 2, kind: "scalar", key: "a", value: '"x\\ny"' },
      { kind: "leaf", key: "a", depth: 2, value: "x\ny" },
    ],
    [
      { line: 5, depth: 1, kind: "scalar", key: "3", value: "1.5e3" },
      { kind: "leaf", key: "3", depth: 1, value: 1500 },
    ],
    [
      { line: 0, depth: 0, kind: "scalar", key: null, value: "null" },
      { kind: "leaf", key: null, depth: 0, value: null },
    ],
    [
      { line: 6, depth: 1, kind: "scalar", key: "b", value: "tru" },
      { kind: "leaf", key: "b", depth: 1, value: "tru" },
    ],
    [
      {
        line: 7,
        depth: 1,
        kind: "object",
        key: "o",
        count: 3,
        open: false,
        close: 11,
        array: false,
      },
      { kind: "open", path: "7", key: "o", depth: 1, array: false, count: 3, expanded: false },
    ],
    [
      { line: 8, depth: 1, kind: "empty_array", key: "e", count: 0, open: true, array: true },
      { kind: "open", path: "8", key: "e", depth: 1, array: true, count: 0, expanded: true },
    ],
    [
      { line: 8, depth: 1, kind: "close", part: 1, array: true },
      { kind: "close", depth: 1, array: true },
    ],
    [
      { line: 11, depth: 1, kind: "close", array: false, text: "}" },
      { kind: "close", depth: 1, array: false },
    ],
  ])("draws %j", (served, expected) => {
    expect(drawnLine(served)).toEqual(expected);
  });
});
