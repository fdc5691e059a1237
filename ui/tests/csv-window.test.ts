import { describe, expect, it } from "vitest";
import { BLOCK, CsvRowCache } from "../src/viewers/csv-window";
import { installFakeHost } from "./fake-transport";

// A back end holding `rows` rows; a filter keeps the rows whose index is a multiple of 7.
function tableHost(rows: number, cutFrom = Infinity) {
  return installFakeHost({
    csv_rows: (args) => {
      const { start, count, filter } = args as { start: number; count: number; filter?: unknown };
      const all = Array.from({ length: rows }, (_, i) => i).filter((i) => !filter || i % 7 === 0);
      const slice = all.slice(start, start + count);
      return {
        start,
        rows: slice.map((i) => [String(i)]),
        indices: slice,
        total: all.length,
        row_count: rows,
        ...(slice.some((i) => i >= cutFrom) ? { cells_truncated: true } : {}),
      };
    },
  });
}

describe("CsvRowCache", () => {
  it("remembers that a window far down the file had a cut cell", async () => {
    tableHost(3000, 2600);
    const cache = new CsvRowCache("/t.csv", {}, 3000, () => {});
    await cache.ensure(0, 10);
    expect(cache.cellsTruncated).toBe(false);
    await cache.ensure(2900, 2910);
    expect(cache.cellsTruncated).toBe(true);
    await cache.ensure(0, 10);
    expect(cache.cellsTruncated).toBe(true);
  });

  it("learns a filtered table's length from its first block", async () => {
    const host = tableHost(3000);
    let changes = 0;
    const cache = new CsvRowCache(
      "/t.csv",
      { filter: [{ column: 0, op: "contains", value: "x" }] },
      null,
      () => changes++,
    );
    await cache.ensure(0, 1);
    expect(host.callsTo("csv_rows")).toHaveLength(1);
    expect(cache.total).toBe(Math.ceil(3000 / 7));
    expect(cache.row(1)).toEqual({ cells: ["7"], index: 7 });
    expect(changes).toBe(1);
  });

  it("fetches only the blocks a window touches, once each, within the known length", async () => {
    const host = tableHost(2 * BLOCK + 10);
    const cache = new CsvRowCache("/t.csv", {}, 2 * BLOCK + 10, () => {});
    await Promise.all([cache.ensure(BLOCK - 5, BLOCK + 5), cache.ensure(BLOCK, BLOCK + 1)]);
    expect(host.callsTo("csv_rows").map((a) => a!.start)).toEqual([0, BLOCK]);
    await cache.ensure(2 * BLOCK, 10 * BLOCK); // past the end: only the last block exists
    expect(host.callsTo("csv_rows").map((a) => a!.start)).toEqual([0, BLOCK, 2 * BLOCK]);
    expect(cache.row(2 * BLOCK + 9)?.index).toBe(2 * BLOCK + 9);
  });

  it("keeps a bounded number of blocks, dropping those farthest away", async () => {
    tableHost(100 * BLOCK);
    const cache = new CsvRowCache("/t.csv", {}, 100 * BLOCK, () => {});
    for (let b = 0; b < 40; b++) await cache.ensure(b * BLOCK, b * BLOCK + 1);
    expect(cache.row(39 * BLOCK)).toBeDefined();
    expect(cache.row(0)).toBeUndefined();
  });

  it("drops answers that arrive after it was disposed", async () => {
    tableHost(10);
    let changes = 0;
    const cache = new CsvRowCache("/t.csv", {}, 10, () => changes++);
    const pending = cache.ensure(0, 5);
    cache.dispose();
    await pending;
    expect(cache.row(0)).toBeUndefined();
    expect(changes).toBe(0);
  });
});
