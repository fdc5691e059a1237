import { describe, expect, it } from "vitest";
import type { FountainElement } from "../src/commands/types";
import { splitYamlDocuments, yamlContext, yamlDocumentStarts } from "../src/viewers/yaml-docs";
import { screenplayItems, screenplayLines, titlePageExtras } from "../src/viewers/screenplay";
import { iniItems, toggleFolded } from "../src/viewers/ini-context";
import { rowWindow } from "../src/styles/virtual-window";
import { scrollFields, storedScrollPosition } from "../src/stores/sheet";

describe("YAML documents", () => {
  it("splits at every document start, keeping empty documents as tabs", () => {
    const raw = "---\na: 1\n---  \n\nb: 2\n---\n---\r\nc: 3\n";
    expect(splitYamlDocuments(raw, 4)).toEqual(["a: 1", "b: 2", "", "c: 3"]);
  });

  it("keeps the whole text for a single document and ignores indented or longer dashes", () => {
    expect(splitYamlDocuments("a: 1\n---\nb: 2", 1)).toEqual(["a: 1\n---\nb: 2"]);
    expect(splitYamlDocuments("a: |\n  ---\nb: ----\n", 2)).toEqual(["a: |\n  ---\nb: ----"]);
  });

  // The same cases as the back end's count: the tabs always match the footer's document count.
  const starters: [string, string[]][] = [
    ["--- # first\na: 1\n--- # second\nb: 2\n", ["--- # first\na: 1", "--- # second\nb: 2"]],
    ["--- |\n  literal\n--- >\n  folded\n", ["--- |\n  literal", "--- >\n  folded"]],
    ["--- !!map\na: 1\n--- !!seq\n- x\n", ["--- !!map\na: 1", "--- !!seq\n- x"]],
    ["---\ta\n--- b\n", ["---\ta", "--- b"]],
    ["# header\n\n# more\n---\na: 1\n---\nb: 2\n", ["# header\n\n# more\n---\na: 1", "b: 2"]],
    ["%YAML 1.1\n---\na: 1\n---\nb: 2\n", ["%YAML 1.1\n---\na: 1", "b: 2"]],
    ["a: 1\n---\nb: 2\n---\nc: 3\n", ["a: 1", "b: 2", "c: 3"]],
    ["---\n---\nb: 2\n", ["", "b: 2"]],
    ["---\na: 1\n---\n", ["a: 1", ""]],
  ];
  it.each(starters)("splits %j into its documents", (raw, tabs) => {
    expect(splitYamlDocuments(raw, tabs.length)).toEqual(tabs);
    expect(yamlDocumentStarts(raw.split("\n"))).toHaveLength(tabs.length);
  });

  it("lists every document in the context", () => {
    expect(yamlContext("---\na: 1\n---\n", 2)).toEqual({
      title: "Documents",
      items: [
        { id: "0", label: "Document 1" },
        { id: "1", label: "Document 2" },
      ],
    });
  });

  it("lists top-level keys of a single document", () => {
    expect(
      yamlContext("name: x\n  nested: y\n_private : 1\n- item: z\n# c: d\n9lives: no\nplain\n", 1)
        .items,
    ).toEqual([
      { id: "name", label: "name" },
      { id: "_private", label: "_private" },
    ]);
  });
});

describe("screenplay", () => {
  const el = (type: string, content?: object) =>
    (content ? { type, content } : { type }) as FountainElement;
  const elements = [
    el("SceneHeading", { text: "INT. HOUSE", scene_number: null }),
    el("Character", { name: "ANN" }),
    el("Dialogue", { text: "Hi\nthere" }),
    el("Character", { name: "BEN" }),
    el("SceneHeading", { text: "EXT. ROAD", scene_number: null }),
    el("Character", { name: "ANN" }),
    el("Character", { name: "ANN" }),
    el("Boneyard", { text: "x" }),
    el("PageBreak"),
    el("Character", { name: "ANN" }),
    el("Character", { name: "ANN" }),
  ];

  it("lists scenes, then the characters once each with their cue count", () => {
    expect(screenplayItems(elements)).toEqual([
      { id: "scene-0", label: "INT. HOUSE" },
      { id: "scene-1", label: "EXT. ROAD" },
      { id: "_characters_header", label: "Characters", level: 0, badge: "" },
      { id: "char-ANN", label: "ANN", level: 1, badge: "5" },
      { id: "char-BEN", label: "BEN", level: 1, badge: "1" },
    ]);
  });

  it("lists only scenes when nobody speaks", () => {
    expect(screenplayItems([elements[0]!, elements[4]!]).map((i) => i.id)).toEqual([
      "scene-0",
      "scene-1",
    ]);
  });

  it("shows known elements only, joins lines, and anchors scenes and first cues", () => {
    const lines = screenplayLines(elements);
    expect(lines.map((l) => l.cls)).toEqual([
      "scene-heading",
      "character",
      "dialogue",
      "character",
      "scene-heading",
      "character",
      "character",
      "page-break",
      "character",
      "character",
    ]);
    expect(lines[2]!.text).toBe("Hi there");
    expect(lines.filter((l) => l.anchor).map((l) => l.anchor)).toEqual([
      "scene-0",
      "char-ANN",
      "char-BEN",
      "scene-1",
    ]);
  });

  it("keeps title-page keys other than Title and Author in their order", () => {
    expect(titlePageExtras({ Credit: "by", Title: "T", Author: "A", Contact: "c" })).toEqual([
      { key: "Credit", value: "by" },
      { key: "Contact", value: "c" },
    ]);
  });
});

describe("INI sections", () => {
  const entry = { key: "k", value: "v", comment: null };
  it("lists Global first only when there are global entries", () => {
    expect(iniItems([entry, entry], [{ name: "core", entries: [entry] }])).toEqual([
      { id: "_global", label: "Global", badge: "2" },
      { id: "core", label: "[core]", badge: "1" },
    ]);
    expect(iniItems([], [{ name: "a", entries: [] }])).toEqual([
      { id: "a", label: "[a]", badge: "0" },
    ]);
    expect(iniItems([entry], [])).toHaveLength(1);
  });

  it("folds by name, so sections sharing a name fold together", () => {
    const once = toggleFolded(new Set(), "dup");
    expect(once.has("dup")).toBe(true);
    expect(toggleFolded(once, "dup").has("dup")).toBe(false);
  });
});

describe("drawing only visible rows", () => {
  it.each([
    [0, 400, 20, 1000, 0, { start: 0, end: 20 }],
    [2000, 400, 20, 1000, 10, { start: 90, end: 130 }],
    [19900, 400, 20, 1000, 10, { start: 985, end: 1000 }],
    [-300, 400, 20, 1000, 0, { start: 0, end: 20 }],
    [0, 400, 20, 0, 10, { start: 0, end: 0 }],
  ])("scrolled %i with a %i-px viewport", (top, viewport, row, count, overscan, expected) => {
    expect(rowWindow(top, viewport, row, count, overscan)).toEqual(expected);
  });
});

describe("reading position fractions", () => {
  const sheet = (scrollTop: number, clientHeight: number, scrollHeight: number) =>
    ({ scrollTop, clientHeight, scrollHeight }) as HTMLElement;

  it("stores the offset against the total height, progress against the scrollable range", () => {
    expect(storedScrollPosition(sheet(500, 500, 2000))).toBe(0.25);
    expect(scrollFields(500, 2000, 500)).toMatchObject({
      scrollFraction: 500 / 1500,
      viewportFraction: 0.25,
    });
  });

  it("reports a document shorter than the sheet as fully visible and unscrolled", () => {
    expect(scrollFields(0, 600, 800)).toMatchObject({ scrollFraction: 0, viewportFraction: 1 });
    expect(storedScrollPosition(sheet(0, 0, 0))).toBe(0);
  });
});

describe("long plain text in blocks", async () => {
  const { textBlocks } = await import("../src/viewers/text-blocks");
  it.each([
    ["a\nb\nc\nd\ne", 2, ["a\nb\n", "c\nd\n", "e"]],
    ["a\nb\n", 2, ["a\nb\n"]],
    ["a\r\nb\r\nc", 2, ["a\r\nb\r\n", "c"]],
    ["", 2, [""]],
  ])("%j in blocks of %i lines", (text, n, expected) => {
    const blocks = textBlocks(text, n);
    expect(blocks).toEqual(expected);
    expect(blocks.join("")).toBe(text);
  });
});
