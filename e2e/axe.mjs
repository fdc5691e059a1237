// axe-core in the page under test, injected by hand from the installed package, and a contrast
// probe of our own for what axe does not measure: placeholders and icons.
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

/** Runs axe on the page; returns the violations (optionally only some rules). */
export async function runAxe(page, { rules } = {}) {
  // Evaluated through the debugging protocol, which the page's content security policy (rightly
  // strict: scripts only from itself) does not govern; a script tag would be refused.
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(AXE_SOURCE);
  return page.evaluate(async (only) => {
    const options = { resultTypes: ["violations"] };
    if (only) options.runOnly = { type: "rule", values: only };
    const result = await window.axe.run(document, options);
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(" "), summary: n.failureSummary, html: n.html.slice(0, 160) })),
    }));
  }, rules ?? null);
}

/** Serious and critical violations, as lines a failing assertion can print. */
export function seriousLines(violations) {
  return violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}) ${n.target}: ${n.summary.replace(/\s+/g, " ")}`));
}

/**
 * Contrast of the first element matching each selector against what is painted behind it,
 * from computed styles: its colour (or its placeholder's) with every ancestor's opacity, over
 * the stack of backgrounds found by walking up the tree to an opaque one (else the page's).
 * kinds: "text" (colour), "placeholder" (::placeholder colour), "icon" (an svg's stroke colour).
 */
export async function probeContrast(page, targets) {
  return page.evaluate((list) => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    const rgba = (css) => {
      // Computed colours from color-mix() come as color(srgb r g b / a), which canvas refuses.
      const srgb = css.match(/^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.e-]+))?\)$/);
      if (srgb) return [srgb[1] * 255, srgb[2] * 255, srgb[3] * 255, srgb[4] === undefined ? 1 : Number(srgb[4])];
      ctx.clearRect(0, 0, 1, 1);
      ctx.fillStyle = "rgba(0,0,0,0)";
      ctx.fillStyle = css;
      const s = ctx.fillStyle;
      // fillStyle normalises every CSS colour (color-mix, oklab…) to hex or rgba().
      const m = s.match(/^#([0-9a-f]{6})$/i);
      if (m) return [parseInt(m[1].slice(0, 2), 16), parseInt(m[1].slice(2, 4), 16), parseInt(m[1].slice(4), 16), 1];
      const p = s.match(/[\d.]+/g).map(Number);
      return [p[0], p[1], p[2], p[3] ?? 1];
    };
    const over = (top, under) => {
      const a = top[3];
      return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1);
    };
    const lum = (c) => {
      const f = (v) => {
        v /= 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
    };
    const background = (el) => {
      const layers = [];
      for (let e = el; e; e = e.parentElement) {
        const c = rgba(getComputedStyle(e).backgroundColor);
        if (c[3] > 0) layers.push(c);
        if (c[3] >= 1) break;
      }
      let base = rgba(getComputedStyle(document.documentElement).backgroundColor);
      if (base[3] < 1) base = over(base, [255, 255, 255, 1]);
      if (layers.length && layers[layers.length - 1][3] >= 1) base = layers.pop();
      for (const l of layers.reverse()) base = over(l, base);
      return base;
    };
    return list.map(({ name, selector, kind = "text" }) => {
      const el = document.querySelector(selector);
      if (!el) return { name, selector, missing: true };
      let colour;
      if (kind === "placeholder") colour = getComputedStyle(el, "::placeholder").color;
      else if (kind === "icon") {
        const svg = el.matches("svg") ? el : el.querySelector("svg");
        const s = getComputedStyle(svg ?? el);
        colour = s.stroke && s.stroke !== "none" ? s.stroke : s.color;
      } else colour = getComputedStyle(el).color;
      let fg = rgba(colour);
      let opacity = 1;
      for (let e = el; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
      fg = [fg[0], fg[1], fg[2], fg[3] * opacity];
      const bg = background(el);
      const shown = over(fg, bg);
      const [a, b] = [lum(shown), lum(bg)].sort((x, y) => y - x);
      return { name, selector, ratio: Math.round(((a + 0.05) / (b + 0.05)) * 100) / 100, fg: colour, bg: `rgb(${bg.slice(0, 3).map(Math.round).join(",")})` };
    });
  }, targets);
}
