// Colour arithmetic for readable text: WCAG contrast ratios, and moving a colour's lightness
// (never its hue) until it reads on a background. Used for the syntax colours of the data and
// code views, which have to read on every theme's sheet, custom themes included.

export type Rgba = [number, number, number, number];

export const AA_TEXT = 4.5;

// Parses the colour texts themes use: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb() and rgba() (with
// commas or spaces). Anything else (named colours, color-mix) answers null.
export function parseColour(text: string): Rgba | null {
  const t = text.trim().toLowerCase();
  const hex = t.match(/^#([0-9a-f]{3,8})$/);
  if (hex) {
    let h = hex[1];
    if (h.length === 3 || h.length === 4) h = [...h].map((c) => c + c).join("");
    if (h.length !== 6 && h.length !== 8) return null;
    const n = (i: number) => parseInt(h.slice(i, i + 2), 16);
    return [n(0), n(2), n(4), h.length === 8 ? n(6) / 255 : 1];
  }
  const fn = t.match(/^rgba?\(([^)]*)\)$/);
  if (fn) {
    const parts = fn[1].split(/[\s,/]+/).filter(Boolean);
    if (parts.length < 3 || parts.length > 4) return null;
    const channel = (p: string) => (p.endsWith("%") ? (parseFloat(p) / 100) * 255 : parseFloat(p));
    const alpha =
      parts[3] === undefined
        ? 1
        : parts[3].endsWith("%")
          ? parseFloat(parts[3]) / 100
          : parseFloat(parts[3]);
    const c: Rgba = [channel(parts[0]), channel(parts[1]), channel(parts[2]), alpha];
    return c.every((v) => Number.isFinite(v)) ? c : null;
  }
  return null;
}

export function toHex(c: Rgba): string {
  return (
    "#" +
    c
      .slice(0, 3)
      .map((v) =>
        Math.round(Math.min(255, Math.max(0, v)))
          .toString(16)
          .padStart(2, "0"),
      )
      .join("")
  );
}

/** `top` painted over the opaque `under`. */
export function over(top: Rgba, under: Rgba): Rgba {
  const a = top[3];
  return [
    top[0] * a + under[0] * (1 - a),
    top[1] * a + under[1] * (1 - a),
    top[2] * a + under[2] * (1 - a),
    1,
  ];
}

export function luminance(c: Rgba): number {
  const f = (v: number) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
}

export function contrastRatio(a: Rgba, b: Rgba): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

function toHsl([r, g, b]: Rgba): [number, number, number] {
  const [R, G, B] = [r / 255, g / 255, b / 255];
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h =
    max === R ? (G - B) / d + (G < B ? 6 : 0) : max === G ? (B - R) / d + 2 : (R - G) / d + 4;
  return [h / 6, s, l];
}

function fromHsl(h: number, s: number, l: number): Rgba {
  if (s === 0) return [l * 255, l * 255, l * 255, 1];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const hue = (t: number) => {
    const u = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (u < 1 / 6) return p + (q - p) * 6 * u;
    if (u < 1 / 2) return q;
    if (u < 2 / 3) return p + (q - p) * (2 / 3 - u) * 6;
    return p;
  };
  return [hue(h + 1 / 3) * 255, hue(h) * 255, hue(h - 1 / 3) * 255, 1];
}

/**
 * The colour nearest to `colour` in lightness (same hue and saturation) that reads at `min`
 * on every one of `backgrounds`: lighter on dark backgrounds, darker on light ones. A colour
 * that already reads is returned as it is.
 */
export function readableOn(colour: Rgba, backgrounds: Rgba[], min = AA_TEXT): Rgba {
  const solid = (c: Rgba) => (c[3] < 1 ? over(c, backgrounds[0]) : c);
  const fg = solid(colour);
  const reads = (c: Rgba) => backgrounds.every((bg) => contrastRatio(c, bg) >= min);
  if (reads(fg)) return fg;
  const dark = luminance(backgrounds[0]) < 0.2;
  const [h, s, l] = toHsl(fg);
  for (let step = 1; step <= 100; step++) {
    const L = dark ? Math.min(1, l + step / 100) : Math.max(0, l - step / 100);
    const c = fromHsl(h, s, L);
    if (reads(c)) return c;
  }
  return dark ? [255, 255, 255, 1] : [0, 0, 0, 1];
}

/** Syntax colours of the data and code views, one CSS variable each (`--syntax-string`…). */
export const SYNTAX_ROLES = ["string", "number", "boolean", "keyword", "comment"] as const;
export type SyntaxRole = (typeof SYNTAX_ROLES)[number];

// Starting hues: pastel on dark sheets, deep on light ones. Each is then moved in lightness
// until it reads on the theme's own sheet and code background.
const DARK_BASE: Record<SyntaxRole, string> = {
  string: "#a8db8a",
  number: "#d4a0f5",
  boolean: "#f0a060",
  keyword: "#ff7b72",
  comment: "#8b949e",
};
const LIGHT_BASE: Record<SyntaxRole, string> = {
  string: "#2f7a1f",
  number: "#7a3fb0",
  boolean: "#b2550f",
  keyword: "#c0303c",
  comment: "#5f6b76",
};

/**
 * Syntax colours for a theme, derived from its sheet (`content-bg`) and code background
 * (`content-code-bg`). Works for any theme: a custom one gets the palette that suits the
 * lightness of its own background. Missing or unreadable backgrounds fall back to `fallbackBg`.
 */
export function syntaxColours(
  colors: Record<string, string>,
  fallbackBg = "#1a1a2e",
): Record<SyntaxRole, string> {
  const sheet = parseColour(colors["content-bg"] ?? "") ??
    parseColour(fallbackBg) ?? [26, 26, 46, 1];
  const opaqueSheet: Rgba = sheet[3] < 1 ? over(sheet, [255, 255, 255, 1]) : sheet;
  const code = parseColour(colors["content-code-bg"] ?? "");
  const backgrounds = [opaqueSheet];
  if (code) backgrounds.push(code[3] < 1 ? over(code, opaqueSheet) : code);
  const base = luminance(opaqueSheet) < 0.2 ? DARK_BASE : LIGHT_BASE;
  const out = {} as Record<SyntaxRole, string>;
  for (const role of SYNTAX_ROLES)
    out[role] = toHex(readableOn(parseColour(base[role])!, backgrounds));
  return out;
}

/**
 * A function that makes any colour text (a highlighter token's, say) read on the given
 * background, memoised per colour. Colours it cannot parse pass through unchanged.
 */
export function readableFor(background: string): (colour: string) => string {
  const bg = parseColour(background);
  const cache = new Map<string, string>();
  return (colour) => {
    if (!bg) return colour;
    let hit = cache.get(colour);
    if (hit === undefined) {
      const c = parseColour(colour);
      hit = c ? toHex(readableOn(c, [bg[3] < 1 ? over(bg, [255, 255, 255, 1]) : bg])) : colour;
      cache.set(colour, hit);
    }
    return hit;
  };
}
