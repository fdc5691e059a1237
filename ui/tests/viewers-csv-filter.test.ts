import { describe, expect, it } from "vitest";
import { filterConditions, parseFilter, toCsvRecord } from "../src/viewers/csv-filter";

describe("the filter row", () => {
  it.each([
    ["", null],
    ["  ", null],
    ["oslo", { column: 2, op: "contains", value: "oslo" }],
    ["=Oslo", { column: 2, op: "equals", value: "Oslo" }],
    ["10..20", { column: 2, op: "range", min: 10, max: 20 }],
    ["-1.5..", { column: 2, op: "range", min: -1.5, max: null }],
    ["..3e2", { column: 2, op: "range", min: null, max: 300 }],
    [">= 5", { column: 2, op: "range", min: 5, max: null }],
    ["<7", { column: 2, op: "range", min: null, max: 7 }],
    ["..", { column: 2, op: "contains", value: ".." }],
    ["> x", { column: 2, op: "contains", value: "> x" }],
  ])("reads %j", (text, expected) => {
    expect(parseFilter(2, text)).toEqual(expected);
  });

  it("keeps one condition per filled column", () => {
    expect(filterConditions(["a", "", ">1"])).toEqual([
      { column: 0, op: "contains", value: "a" },
      { column: 2, op: "range", min: 1, max: null },
    ]);
  });
});

describe("copying a row", () => {
  it("quotes only the fields that need it", () => {
    expect(toCsvRecord(["1", "a,b", 'say "hi"', "two\nlines", ""])).toBe(
      '1,"a,b","say ""hi""","two\nlines",',
    );
    expect(toCsvRecord(["a,b", "c\td"], "\t")).toBe('a,b\t"c\td"');
  });
});
