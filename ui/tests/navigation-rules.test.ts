import { describe, expect, it } from "vitest";
import type { ParsedContent, TreeNode } from "../src/commands/types";
import { moveSelection, searchCandidates, searchResults } from "../src/shell/search/file-search";
import {
  dragFraction,
  handleGeometry,
  inactiveEffect,
  isPassed,
  itemY,
  jumpFraction,
  magnifierFocus,
  magnify,
} from "../src/sidebar/context/rail-geometry";
import { documentExcerpt } from "../src/sidebar/context/excerpt";
import {
  FOOTER_DRAG_SLOP,
  footerHeight,
  showsFilter,
  visibleItems,
} from "../src/sidebar/context/panel-rules";
import { SplitterDrag } from "../src/stores/splitter";
import { pathGradient, pathGradientParts } from "../src/sidebar/gradient";
import { cardFields } from "../src/viewers/card-fields";

const file = (name: string, dir = "/w"): TreeNode => ({
  name,
  path: `${dir}/${name}`,
  is_dir: false,
  children: [],
  format_id: name.endsWith(".md") ? "markdown" : null,
  preview: null,
});
const folder = (name: string, children: TreeNode[]): TreeNode => ({
  name,
  path: `/w/${name}`,
  is_dir: true,
  children,
  format_id: null,
  preview: null,
});

describe("file search", () => {
  const tree = [
    folder("notes", [
      file("Alpha.md", "/w/notes"),
      folder("deep", [file("alphabet.txt", "/w/notes/deep")]),
    ]),
    file("beta.md"),
    file("ALPHA-2.md"),
  ];

  it("lists file nodes depth first in tree order, never folders", () => {
    expect(searchCandidates(tree).map((c) => c.name)).toEqual([
      "Alpha.md",
      "alphabet.txt",
      "beta.md",
      "ALPHA-2.md",
    ]);
  });

  it.each([
    ["alpha", ["Alpha.md", "alphabet.txt", "ALPHA-2.md"]],
    ["  ALPHA ", ["Alpha.md", "alphabet.txt", "ALPHA-2.md"]],
    ["notes", []], // folders in the path are not names of the file
    ["   ", []],
    ["", []],
    [".md", ["Alpha.md", "beta.md", "ALPHA-2.md"]],
  ])("%j finds %j", (text, names) => {
    expect(searchResults(searchCandidates(tree), text).map((r) => r.name)).toEqual(names);
  });

  it("keeps the first eight of ten matches, in tree order", () => {
    const many = Array.from({ length: 10 }, (_, i) => file(`doc-${i}.md`));
    expect(searchResults(searchCandidates(many), "doc").map((r) => r.name)).toEqual(
      Array.from({ length: 8 }, (_, i) => `doc-${i}.md`),
    );
  });

  it.each([
    [0, 1, 1, 0],
    [0, -1, 3, 0],
    [1, 1, 3, 2],
    [2, 1, 3, 2],
    [2, -1, 3, 1],
    [0, 1, 0, 0],
  ])("selection %i moved by %i among %i results is %i", (index, step, count, expected) => {
    expect(moveSelection(index, step as 1 | -1, count)).toBe(expected);
  });
});

describe("reading rail geometry", () => {
  it.each([
    [0, 5, 400, 0],
    [4, 5, 400, 400],
    [2, 5, 400, 200],
    [0, 1, 400, 200],
    [0, 0, 300, 150],
  ])("item %i of %i on a %i px track sits at %i", (i, n, t, y) => {
    expect(itemY(i, n, t)).toBe(y);
  });

  it("sizes the handle by the viewport, never below 16 px, and places it by the scroll fraction", () => {
    expect(handleGeometry(0.5, 0.25, 400)).toEqual({ height: 100, top: 150 });
    expect(handleGeometry(1, 0.01, 400)).toEqual({ height: 16, top: 384 });
    expect(handleGeometry(0, 1, 400)).toEqual({ height: 400, top: 0 });
  });

  it.each([
    ["centre of handle at press point", 200, 100, 400, 0.5],
    ["above the top clamps to 0", 10, 100, 400, 0],
    ["below the end clamps to 1", 399, 100, 400, 1],
    ["track no taller than the handle", 200, 400, 400, 0],
    ["handle taller than a short track", 5, 16, 10, 0],
  ])("jump: %s", (_n, y, h, t, expected) => {
    expect(jumpFraction(y, h, t)).toBeCloseTo(expected);
  });

  it("drag keeps the grab point under the pointer and clamps", () => {
    expect(dragFraction(180, 30, 100, 400)).toBeCloseTo(0.5);
    expect(dragFraction(-50, 30, 100, 400)).toBe(0);
    expect(dragFraction(999, 30, 100, 400)).toBe(1);
    expect(dragFraction(200, 0, 400, 400)).toBe(0);
  });

  it("magnifier: push, opacity and scales around the focus point", () => {
    const at = magnify(100, 100, false, true);
    expect(at).toEqual({
      push: 0,
      labelOpacity: 1,
      bubbleScale: 1.2,
      tickOpacity: 1,
      tickScale: 1.4,
    });
    const below = magnify(135, 100, false, true); // d = 35: half the radius
    expect(below.push).toBeCloseTo(Math.sin(Math.PI / 4) * 30);
    expect(below.labelOpacity).toBeCloseTo(0.5);
    expect(below.bubbleScale).toBeCloseTo(1.025);
    expect(below.tickScale).toBeCloseTo(1.2);
    expect(magnify(65, 100, false, true).push).toBeCloseTo(-Math.sin(Math.PI / 4) * 30);
    const far = magnify(300, 100, true, true);
    expect(far).toEqual({
      push: 30,
      labelOpacity: 0,
      bubbleScale: 0.85,
      tickOpacity: 0.5,
      tickScale: 1,
    });
    expect(magnify(0, 100, false, true).push).toBe(-30);
    expect(magnify(100, 100, false, false).labelOpacity).toBe(0); // dragging shows no labels
    expect(magnify(190, 100, false, true).tickOpacity).toBe(0.2);
  });

  it("magnifier focus: handle centre while dragging, pointer while hovered, otherwise off", () => {
    const handle = { top: 100, height: 40 };
    expect(magnifierFocus(false, true, 7, handle)).toBe(120);
    expect(magnifierFocus(true, false, 7, handle)).toBe(7);
    expect(magnifierFocus(true, false, null, handle)).toBeNull();
    expect(magnifierFocus(false, false, 7, handle)).toBeNull();
    expect(inactiveEffect(true)).toEqual({
      push: 0,
      labelOpacity: 0,
      bubbleScale: 0.85,
      tickOpacity: 0.5,
      tickScale: 1,
    });
    expect(inactiveEffect(false).tickOpacity).toBe(0.2);
  });

  it("items up to the active one are passed; none when the active one is unknown", () => {
    expect([0, 1, 2, 3].map((i) => isPassed(i, 2))).toEqual([true, true, true, false]);
    expect([0, 1].map((i) => isPassed(i, -1))).toEqual([false, false]);
  });
});

describe("context panel rules", () => {
  const items = (n: number) =>
    Array.from({ length: n }, (_, i) => ({
      id: String(i),
      label: i % 2 ? `Scene ${i}` : `Act ${i}`,
    }));

  it("shows the filter only above eight items and filters only while it is shown", () => {
    expect(showsFilter(items(8))).toBe(false);
    expect(showsFilter(items(9))).toBe(true);
    expect(visibleItems(items(9), "SCENE").map((i) => i.id)).toEqual(["1", "3", "5", "7"]);
    expect(visibleItems(items(5), "scene")).toHaveLength(5);
    expect(visibleItems(items(9), "")).toHaveLength(9);
  });

  it.each([
    [180, -3, false, 180],
    [180, 3, false, 180],
    [180, -4, true, 184],
    [180, -500, true, 350],
    [180, 500, true, 120],
  ])("footer from %i moved by %i: drag %s, height %i", (start, offset, drag, height) => {
    const press = new SplitterDrag(footerHeight, FOOTER_DRAG_SLOP, 0, start);
    expect(press.move(offset)).toBe(drag ? height : null);
    expect(press.finish()).toBe(drag ? height : null);
  });

  const long = "x".repeat(300);
  it.each<[string, ParsedContent, string]>([
    [
      "Markdown drops tags and collapses space",
      {
        format: "Markdown",
        data: { html: "<h1>Title</h1>\n<p>Some   <em>text</em></p>", toc: [], frontmatter: null },
      },
      "Title Some text",
    ],
    [
      "Markdown keeps 200 characters",
      { format: "Markdown", data: { html: `<p>${long}</p>`, toc: [], frontmatter: null } },
      "x".repeat(200),
    ],
    [
      "Plaintext keeps its own spacing",
      { format: "Plaintext", data: { text: "  a\n\nb", line_count: 3, encoding: "UTF-8" } },
      "  a\n\nb",
    ],
    [
      "Code",
      { format: "Code", data: { language: "rust", raw: long, line_count: 1 } },
      "x".repeat(200),
    ],
    ["Json", { format: "Json", data: { raw: '{"a":1}', size_bytes: 7, depth: 1 } }, '{"a":1}'],
    ["Yaml", { format: "Yaml", data: { raw: "a: 1", documents: 1 } }, "a: 1"],
    [
      "Csv has none",
      { format: "Csv", data: { headers: ["a"], rows: [["1"]], row_count: 1, column_count: 1 } },
      "",
    ],
    [
      "a cut never splits a character",
      { format: "Plaintext", data: { text: "😀".repeat(250), line_count: 1, encoding: "UTF-8" } },
      "😀".repeat(200),
    ],
  ])("excerpt: %s", (_n, content, expected) => {
    expect(documentExcerpt(content)).toBe(expected);
  });

  it("excerpt of a long Markdown body equals that of the whole text, read only as far as needed", () => {
    const html =
      `<div data-x="${"y".repeat(6000)}"></div>\n<p>Hello   <em>there</em></p>` +
      `<p>${"word ".repeat(50000)}</p>`;
    const whole = html
      .replace(/<[^>]*>/g, " ")
      .replace(/\s+/g, " ")
      .trim()
      .slice(0, 200);
    expect(
      documentExcerpt({ format: "Markdown", data: { html, toc: [], frontmatter: null } }),
    ).toBe(whole);
  });

  it("cover gradient follows the path", () => {
    expect(pathGradientParts("abc")).toEqual({ hue1: 234, hue2: 264, angle: 106 });
    expect(pathGradient("abc")).toBe(
      "linear-gradient(106deg, hsl(234, 40%, 35%) 0%, hsl(264, 35%, 25%) 100%)",
    );
    // Long paths wrap the hash to 32 bits; the angle may then be negative but stays in range.
    const long = pathGradientParts("/home/someone/Documents/" + "z".repeat(500));
    expect(long.angle).toBeGreaterThanOrEqual(-89);
    expect(long.angle).toBeLessThanOrEqual(269);
    expect(Number.isInteger(long.hue1) && long.hue1 >= 0 && long.hue1 < 360).toBe(true);
  });

  it("every viewer's card carries its file, a title and meta rows; none without a file", () => {
    expect(
      cardFields(
        "/d/report.csv",
        { format: "Csv", data: { headers: [], rows: [], row_count: 1200, column_count: 4 } },
        "en",
      ),
    ).toEqual({
      filePath: "/d/report.csv",
      documentTitle: "report",
      formatId: "CSV",
      documentMeta: { Rows: "1,200", Columns: "4" },
    });
    const play = cardFields("/d/play.fountain", {
      format: "Fountain",
      data: { title_page: { Title: "Big Fish" }, elements: [], scene_count: 3, page_estimate: 2 },
    });
    expect(play.documentTitle).toBe("Big Fish");
    expect(cardFields(null, { format: "Yaml", data: { raw: "", documents: 1 } })).toEqual({});
  });
});
