import { describe, expect, it } from "vitest";
import {
  columnItems,
  nextSort,
  numericValue,
  sortedOrder,
  sortStateFromView,
} from "../src/viewers/csv-sort";

const displayed = (rows: string[][], column: number, ascending: boolean) =>
  sortedOrder(rows, { column, ascending }).map((i) => rows[i]!.join("|"));

describe("CSV cells as numbers", () => {
  it.each([
    ["10", 10],
    [" -3.5 ", -3.5],
    ["", 0],
    ["   ", 0],
    ["1e3", 1000],
    [".5", 0.5],
    ["+7", 7],
    ["12abc", null],
    ["1,000", null],
    ["0x10", null],
    ["NaN", null],
    ["abc", null],
  ])("%j reads as %j", (text, value) => {
    expect(numericValue(text)).toBe(value);
  });
});

describe("CSV sorting", () => {
  it("puts the empty cell first when sorting 10, 9 and nothing ascending", () => {
    expect(displayed([["10"], ["9"], [""]], 0, true)).toEqual(["", "9", "10"]);
  });

  it("compares numbers by value, not as text", () => {
    expect(displayed([["100"], ["20"], ["3"]], 0, true)).toEqual(["3", "20", "100"]);
    expect(displayed([["100"], ["20"], ["3"]], 0, false)).toEqual(["100", "20", "3"]);
  });

  it("compares a word with a number by collation", () => {
    const rows = [["b"], ["10"], ["a"], ["9"]];
    const order = displayed(rows, 0, true);
    // numbers among themselves still sort by value, words after digits by collation
    expect(order.indexOf("a")).toBeLessThan(order.indexOf("b"));
    expect(order.indexOf("10")).toBeLessThan(order.indexOf("a"));
  });

  it("collates words the locale's way rather than by code unit", () => {
    expect(displayed([["b"], ["B"], ["a"], ["Ä"]], 0, true)).toEqual(["a", "Ä", "b", "B"]);
  });

  it("keeps file order for equal cells in both directions and treats missing cells as empty", () => {
    const rows = [["x", "1"], ["y"], ["z", "1"], ["w", "0"]];
    expect(sortedOrder(rows, { column: 1, ascending: true })).toEqual([1, 3, 0, 2]);
    expect(sortedOrder(rows, { column: 1, ascending: false })).toEqual([0, 2, 1, 3]);
  });

  it("shows file order while no column is sorted", () => {
    expect(sortedOrder([["b"], ["a"]], { column: null, ascending: true })).toEqual([0, 1]);
  });
});

describe("CSV sort state", () => {
  it("flips the sorted column and starts any other column ascending", () => {
    const first = nextSort({ column: null, ascending: true }, 2);
    expect(first).toEqual({ column: 2, ascending: true });
    const second = nextSort(first, 2);
    expect(second).toEqual({ column: 2, ascending: false });
    expect(nextSort(second, 0)).toEqual({ column: 0, ascending: true });
  });

  it("reads the stored view state, ascending unless Desc", () => {
    expect(sortStateFromView(3, "Desc")).toEqual({ column: 3, ascending: false });
    expect(sortStateFromView(3, null)).toEqual({ column: 3, ascending: true });
    expect(sortStateFromView(null, null)).toEqual({ column: null, ascending: true });
  });
});

describe("CSV column context", () => {
  it("marks columns num only when every one of the first 20 rows holds a non-empty number", () => {
    const rows = Array.from({ length: 25 }, (_, i) => [
      String(i),
      i === 5 ? "" : "1",
      "x",
      i < 20 ? "2" : "word",
    ]);
    expect(columnItems(["a", "b", "c", "d"], rows)).toEqual([
      { id: "0", label: "a", badge: "num" },
      { id: "1", label: "b", badge: "text" },
      { id: "2", label: "c", badge: "text" },
      { id: "3", label: "d", badge: "num" },
    ]);
  });

  it("marks every column num for a table without rows", () => {
    expect(columnItems(["a", "b"], []).map((i) => i.badge)).toEqual(["num", "num"]);
  });
});
