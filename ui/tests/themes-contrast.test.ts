import { describe, expect, it } from "vitest";
import { BUILTIN_THEMES } from "../src/themes/builtin";
import {
  contrastRatio,
  over,
  parseColour,
  readableFor,
  readableOn,
  syntaxColours,
  SYNTAX_ROLES,
  type Rgba,
} from "../src/themes/contrast";

const c = (text: string): Rgba => {
  const v = parseColour(text);
  if (!v) throw new Error(`unparsed ${text}`);
  return v;
};
const on = (fg: string, bg: string) => contrastRatio(over(c(fg), c(bg)), c(bg));

function hue(x: Rgba): number {
  const [r, g, b] = x.map((v) => v / 255);
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  if (d === 0) return 0;
  const h =
    max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return h * 60;
}

describe("colour parsing and ratios", () => {
  it.each([
    ["#fff", [255, 255, 255, 1]],
    ["#1a1a2e", [26, 26, 46, 1]],
    ["#00000080", [0, 0, 0, 128 / 255]],
    ["rgba(60, 50, 40, 0.8)", [60, 50, 40, 0.8]],
    ["rgb(1 2 3 / 50%)", [1, 2, 3, 0.5]],
  ])("%s", (text, expected) => expect(parseColour(text)).toEqual(expected));
  it("refuses what it cannot read", () => {
    for (const t of ["transparent", "color-mix(in srgb, red, blue)", "#12", "rgb(1,2)"])
      expect(parseColour(t)).toBeNull();
  });
  it("gives the WCAG ratios of known pairs", () => {
    expect(contrastRatio(c("#000"), c("#fff"))).toBeCloseTo(21, 5);
    expect(contrastRatio(c("#777"), c("#fff"))).toBeCloseTo(4.48, 2);
  });
});

describe("built-in themes read at AA", () => {
  // Where each kind of text is painted: secondary text on the sheet, on table headers and on the
  // board; the board's own text; links and the accent on the sheet and the board.
  it.each(BUILTIN_THEMES.map((t) => [t.id, t.colors]))("%s", (_id, k) => {
    const codeOnSheet = k["content-code-bg"];
    for (const bg of [k["content-bg"], codeOnSheet, k["board-bg"], k["chrome-bg-solid"]])
      expect(on(k["chrome-text-muted"], bg), `muted on ${bg}`).toBeGreaterThanOrEqual(4.5);
    expect(on(k["board-text"], k["board-bg"])).toBeGreaterThanOrEqual(4.5);
    for (const bg of [k["content-bg"], codeOnSheet, k["board-bg"]]) {
      expect(on(k["content-link"], bg), `link on ${bg}`).toBeGreaterThanOrEqual(4.5);
      expect(on(k.accent, bg), `accent on ${bg}`).toBeGreaterThanOrEqual(4.5);
    }
    // The active row of the context panel: accent text on accent at 15 % over the board.
    const active = over([...c(k.accent).slice(0, 3), 0.15] as Rgba, c(k["board-bg"]));
    expect(contrastRatio(c(k.accent), active)).toBeGreaterThanOrEqual(4.5);
  });
});

describe("syntax colours", () => {
  it.each(BUILTIN_THEMES.map((t) => [t.id, t.colors]))(
    "read on the sheet and code background of %s",
    (_id, k) => {
      const colours = syntaxColours(k);
      for (const role of SYNTAX_ROLES) {
        expect(on(colours[role], k["content-bg"]), role).toBeGreaterThanOrEqual(4.5);
        expect(on(colours[role], k["content-code-bg"]), role).toBeGreaterThanOrEqual(4.5);
      }
    },
  );

  it("differ between a dark and a light sheet, and follow a custom theme's own background", () => {
    const dark = syntaxColours({ "content-bg": "#1a1a2e" });
    const light = syntaxColours({ "content-bg": "#f5efe6" });
    expect(dark.string).not.toBe(light.string);
    // A mid-grey sheet that neither base palette was made for still gets readable colours.
    for (const bg of ["#808080", "#3b5b3b", "#fde8f0", "rgba(255, 255, 255, 0.9)"]) {
      const colours = syntaxColours({ "content-bg": bg });
      const sheet = over(c(bg), [255, 255, 255, 1]);
      for (const role of SYNTAX_ROLES)
        expect(contrastRatio(c(colours[role]), sheet), `${role} on ${bg}`).toBeGreaterThanOrEqual(
          4.5,
        );
    }
  });

  it("keep a colour's hue when they move its lightness, and leave readable colours alone", () => {
    const pale = c("#a8db8a");
    const moved = readableOn(pale, [c("#ffffff")]);
    expect(contrastRatio(moved, c("#ffffff"))).toBeGreaterThanOrEqual(4.5);
    expect(Math.abs(hue(moved) - hue(pale))).toBeLessThan(3);
    expect(readableOn(c("#000000"), [c("#ffffff")])).toEqual([0, 0, 0, 1]);
    const fix = readableFor("#f5efe6");
    expect(fix("#24292e")).toBe("#24292e");
    expect(contrastRatio(c(fix("#ffab70")), c("#f5efe6"))).toBeGreaterThanOrEqual(4.5);
    expect(fix("var(--x)")).toBe("var(--x)");
  });
});
