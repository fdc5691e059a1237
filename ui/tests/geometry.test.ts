import { describe, expect, it } from "vitest";
import { barScale, ResizeDrag, resizedSize, titleCollapse } from "../src/shell/geometry";
import { scrollFields } from "../src/stores/sheet";

describe("title collapse", () => {
  it.each([
    // scrollTop, H, title opacity, small title opacity
    [0, 110, 1, 0],
    [30, 80, 1, 0],
    [36, 74, 0.8, 0],
    [45, 65, 0.5, 0.375],
    [60, 50, 0, 1],
    [500, 50, 0, 1],
    [-20, 110, 1, 0],
  ])("at scroll %d", (s, h, title, small) => {
    const c = titleCollapse(s);
    expect(c.headerHeight).toBe(h);
    expect(c.titleOpacity).toBeCloseTo(title, 10);
    expect(c.smallTitleOpacity).toBeCloseTo(small, 10);
    expect(c.smallTitleShift).toBeCloseTo((1 - small) * 8, 10);
  });
});

describe("bar scale", () => {
  it.each([
    [36, 1],
    [80, 1.4],
    [28, 28 / 36],
    [20, 0.75],
    [45, 1.25],
  ])("%d px", (h, scale) => expect(barScale(h)).toBeCloseTo(scale, 10));
});

describe("resizing", () => {
  it.each([
    ["left", 240, 30, 270],
    ["left", 240, -200, 160],
    ["left", 240, 500, 400],
    ["right", 260, 30, 230],
    ["right", 260, -500, 400],
    ["bar", 36, -20, 56],
    ["bar", 36, -100, 80],
    ["bar", 36, 30, 28],
  ] as const)("%s from %d by %d", (target, start, delta, expected) => {
    expect(resizedSize(target, start, delta)).toBe(expected);
  });

  it("starts only past the threshold and persists only a real drag", () => {
    const press = new ResizeDrag("left", 100, 240);
    expect(press.move(104)).toBeNull();
    expect(press.move(96)).toBeNull();
    expect(press.finish()).toBeNull();

    const drag = new ResizeDrag("left", 100, 240);
    expect(drag.move(105)).toBe(245);
    // Once begun, small moves count too.
    expect(drag.move(102)).toBe(242);
    expect(drag.finish()).toBe(242);
  });
});

describe("sheet scroll fields", () => {
  it("reports progress over the scrollable range and the visible share", () => {
    expect(scrollFields(0, 500, 800)).toMatchObject({ scrollFraction: 0, viewportFraction: 1 });
    expect(scrollFields(600, 2000, 800)).toMatchObject({ scrollFraction: 0.5, viewportFraction: 0.4 });
    expect(scrollFields(1300, 2000, 800).scrollFraction).toBe(1);
  });
});
