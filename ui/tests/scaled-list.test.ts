import { describe, expect, it } from "vitest";
import { listScale, scaledRowWindow, type ListGeometry } from "../src/styles/scaled-list";
import { rowWindow } from "../src/styles/virtual-window";

const small: ListGeometry = { head: 70, rowHeight: 31, count: 1000, viewport: 600 };
const huge: ListGeometry = { head: 70, rowHeight: 31, count: 20_000_000, viewport: 600 };

// Where the virtual offset shows row `k`'s top, relative to the viewport's top, physically.
function rowTopInViewport(g: ListGeometry, scrollTop: number, virtualTop: number, k: number) {
  const scale = listScale(g);
  const w = scaledRowWindow(g, scale, scrollTop, virtualTop);
  expect(k).toBeGreaterThanOrEqual(w.start);
  expect(k).toBeLessThan(w.end);
  return g.head + w.topPx + (k - w.start) * g.rowHeight - scrollTop;
}

describe("scaled row lists", () => {
  it("is the plain row window while the rows fit", () => {
    const scale = listScale(small);
    expect(scale).toEqual({ rowsPx: 31000, factor: 1, maxVirtual: 70 + 31000 - 600 });
    for (const top of [0, 100, 5000, 30470]) {
      const w = scaledRowWindow(small, scale, top, top);
      const plain = rowWindow(top - small.head, small.viewport, small.rowHeight, small.count);
      expect({ start: w.start, end: w.end }).toEqual(plain);
      expect(w.topPx).toBe(plain.start * 31);
      expect(w.bottomPx).toBe((small.count - plain.end) * 31);
    }
  });

  it("keeps a huge list within the physical limit and maps its ends to the ends", () => {
    const scale = listScale(huge);
    expect(scale.rowsPx).toBe(2_000_000);
    expect(scale.factor).toBeGreaterThan(300);
    const physicalEnd = huge.head + scale.rowsPx - huge.viewport;
    const end = scaledRowWindow(huge, scale, physicalEnd, scale.maxVirtual);
    expect(end.end).toBe(huge.count);
    // The last row ends where the rows' area ends: at the bottom of the viewport.
    expect(end.topPx + (end.end - end.start) * 31).toBeCloseTo(scale.rowsPx, 6);
    expect(end.bottomPx).toBeCloseTo(0, 6);
    const top = scaledRowWindow(huge, scale, 0, 0);
    expect(top).toMatchObject({ start: 0, topPx: 0 });
  });

  it("draws the row at the virtual offset exactly at the viewport's top, anywhere", () => {
    const scale = listScale(huge);
    for (const k of [12_345, 9_999_999, 19_999_900]) {
      const virtualTop = huge.head + k * 31;
      const scrollTop = Math.round(virtualTop / scale.factor);
      expect(rowTopInViewport(huge, scrollTop, virtualTop, k)).toBeCloseTo(0, 6);
    }
  });

  it("never puts a spacer of negative height above the rows", () => {
    const scale = listScale(huge);
    for (const scrollTop of [0, 1, 50, 300, 700]) {
      const w = scaledRowWindow(huge, scale, scrollTop, scrollTop * scale.factor);
      expect(w.topPx).toBeGreaterThanOrEqual(0);
      expect(w.end).toBeGreaterThan(w.start);
    }
  });
});
