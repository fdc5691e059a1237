import { describe, expect, it } from "vitest";
import { MIN_SHEET_WIDTH, sidebarsFloat, titleShrink } from "../src/shell/geometry";
import { middleEllipsis } from "../src/stores/paths";

describe("sidebars float in small windows", () => {
  it.each([
    // window, left docked, right docked, floats
    [1400, 240, 260, false],
    [1100, 240, 260, false], // 600 left for the sheet
    [1099, 240, 260, true],
    [900, 240, 260, true],
    [900, 240, 50, false], // one sidebar fits beside a 610-px sheet
    [900, 400, 50, true],
    [640, 50, 50, true], // nothing open: floating changes nothing visible
  ])("%i px with %i + %i", (w, l, r, floats) => {
    expect(sidebarsFloat(w, l, r)).toBe(floats);
    if (!floats) expect(w - l - r).toBeGreaterThanOrEqual(MIN_SHEET_WIDTH);
  });
});

describe("the big title shrinks above the rising sheet", () => {
  it.each([
    // header height, text height, scale
    [110, 76, 1],
    [104, 76, 1 - 6 / 76],
    [80, 76, 1 - 30 / 76],
    [50, 76, 1 - 60 / 76],
    [50, 40, 0],
    [110, 0, 1],
  ])("header %i, text %i", (header, text, scale) => {
    const k = titleShrink(header, text);
    expect(k).toBeCloseTo(scale, 6);
    // Its bottom edge, with the top kept where it was, never passes the sheet's top edge.
    if (text > 0) expect(text * k).toBeLessThanOrEqual(Math.max(0, text - (110 - header)) + 1e-9);
  });
});

describe("middleEllipsis", () => {
  it.each([
    ["notes", 26, "notes"],
    ["abcdefghij", 10, "abcdefghij"],
    ["abcdefghijk", 10, "abcd…ghijk"],
    [
      "quarterly-planning-notes-for-the-reading-group-2024-03-final",
      26,
      "quarterly-pl…2024-03-final",
    ],
    ["été-😀-naïve-x", 6, "ét…e-x"],
  ])("%s to %i", (name, max, out) => {
    const cut = middleEllipsis(name, max);
    expect(cut).toBe(out);
    expect([...cut].length).toBeLessThanOrEqual(Math.max(max, [...name].length <= max ? max : 0));
  });
});
