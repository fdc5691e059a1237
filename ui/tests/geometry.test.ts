import { describe, expect, it } from "vitest";
import {
  barScale,
  DRAG_THRESHOLD,
  fitTitle,
  resizedSize,
  titleCollapse,
  TITLE_TEXT_HEIGHT,
} from "../src/shell/geometry";
import { SplitterDrag } from "../src/stores/splitter";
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

describe("title fit", () => {
  // A stand-in for the engine's layout: a title of `chars` upper-case letters in words of
  // `word` letters, each letter 0.65 em wide, lines of 0.95 em, wrapped at word boundaries.
  const layout = (chars: number, word: number, width: number) => (size: number) => {
    const wordWidth = word * 0.65 * size;
    const space = 0.28 * size;
    const words = Math.ceil(chars / word);
    const perLine = Math.max(1, Math.floor((width + space) / (wordWidth + space)));
    const lines = Math.ceil(words / perLine);
    return {
      width: Math.max(wordWidth, Math.min(words, perLine) * (wordWidth + space) - space),
      height: lines * 0.95 * size,
    };
  };

  it("keeps 80 px for a short title and always stays inside the room below the window top", () => {
    expect(fitTitle(640, layout(7, 7, 640))).toEqual({ size: 80, squeezed: false });
    for (const [chars, word, width] of [
      [17, 6, 644],
      [40, 8, 644],
      [24, 6, 300],
      [30, 10, 500],
    ]) {
      const measure = layout(chars, word, width);
      const fit = fitTitle(width, measure);
      expect(fit.squeezed).toBe(false);
      const box = measure(fit.size);
      expect(box.height).toBeLessThanOrEqual(TITLE_TEXT_HEIGHT);
      expect(box.width).toBeLessThanOrEqual(width);
      // The largest such size: one pixel more no longer fits.
      const bigger = measure(fit.size + 1);
      expect(bigger.height > TITLE_TEXT_HEIGHT || bigger.width > width).toBe(true);
    }
  });

  it("a title that fits on one line shrinks rather than wrapping onto a second line", () => {
    // Three words that fill two lines at 80 px fit one line at a little over 50 px.
    const fit = fitTitle(644, layout(15, 5, 644));
    expect(fit.size).toBeGreaterThan(50);
    expect(layout(15, 5, 644)(fit.size).height).toBeCloseTo(0.95 * fit.size, 5);
  });

  it("gives the smallest size, squeezed, when nothing fits", () => {
    expect(fitTitle(200, layout(200, 30, 200))).toEqual({ size: 36, squeezed: true });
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

  it.each([
    // room beside a readable sheet, then what a wide drag gives
    [300, 300],
    [100, 160],
    [900, 400],
  ])("a sidebar with room %d grows to %d at most", (room, expected) => {
    expect(resizedSize("left", 240, 800, room)).toBe(expected);
    expect(resizedSize("right", 240, -800, room)).toBe(expected);
  });

  it("starts only past the threshold and persists only a real drag", () => {
    const left = (start: number, delta: number) => resizedSize("left", start, delta);
    const press = new SplitterDrag(left, DRAG_THRESHOLD, 100, 240);
    expect(press.move(104)).toBeNull();
    expect(press.move(96)).toBeNull();
    expect(press.finish()).toBeNull();

    const drag = new SplitterDrag(left, DRAG_THRESHOLD, 100, 240);
    expect(drag.move(105)).toBe(245);
    // Once begun, small moves count too.
    expect(drag.move(102)).toBe(242);
    expect(drag.finish()).toBe(242);
  });
});

describe("sheet scroll fields", () => {
  it("reports progress over the scrollable range and the visible share", () => {
    expect(scrollFields(0, 500, 800)).toMatchObject({ scrollFraction: 0, viewportFraction: 1 });
    expect(scrollFields(600, 2000, 800)).toMatchObject({
      scrollFraction: 0.5,
      viewportFraction: 0.4,
    });
    expect(scrollFields(1300, 2000, 800).scrollFraction).toBe(1);
  });
});
