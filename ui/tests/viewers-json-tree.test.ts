import { describe, expect, it } from "vitest";
import {
  childPath,
  countLabel,
  expandAllFromKeys,
  flattenJson,
  keyItems,
  keysForMode,
  type JsonLine,
  type JsonValue,
} from "../src/viewers/json-tree";

const show = (lines: JsonLine[]) =>
  lines.map((l) =>
    l.kind === "open"
      ? `${"  ".repeat(l.depth)}${l.expanded ? "▾" : "▸"} ${l.key ?? ""}${l.array ? "[" : "{"} ${countLabel(l.array, l.count)}`
      : l.kind === "close"
        ? `${"  ".repeat(l.depth)}${l.array ? "]" : "}"}`
        : `${"  ".repeat(l.depth)}${l.key ?? ""}=${JSON.stringify(l.value)}`,
  );

const doc: JsonValue = { a: { b: { c: [1, "x"] } }, n: null };

describe("JSON tree lines", () => {
  it("opens every block in expand-all mode", () => {
    expect(show(flattenJson(doc, true, new Map()))).toEqual([
      "▾ { 2 keys",
      "  ▾ a{ 1 keys",
      "    ▾ b{ 1 keys",
      "      ▾ c[ 2 items",
      "        0=1",
      '        1="x"',
      "      ]",
      "    }",
      "  }",
      "  n=null",
      "}",
    ]);
  });

  it("opens only depth 0 and 1 without expand-all", () => {
    expect(show(flattenJson(doc, false, new Map()))).toEqual([
      "▾ { 2 keys",
      "  ▾ a{ 1 keys",
      "    ▸ b{ 1 keys",
      "  }",
      "  n=null",
      "}",
    ]);
  });

  it("lets a single block's choice override the mode", () => {
    const choices = new Map([
      ["$.a.b", true],
      ["$.a", true],
      ["$.a.b.c", false],
    ]);
    expect(show(flattenJson(doc, false, choices)).slice(0, 4)).toEqual([
      "▾ { 2 keys",
      "  ▾ a{ 1 keys",
      "    ▾ b{ 1 keys",
      "      ▸ c[ 2 items",
    ]);
    expect(show(flattenJson(doc, true, new Map([["$", false]])))).toEqual(["▸ { 2 keys"]);
  });

  it("shows a scalar root as one leaf without key", () => {
    expect(flattenJson(42, true, new Map())).toEqual([
      { kind: "leaf", key: null, depth: 0, value: 42 },
    ]);
  });

  it("gives distinct paths to keys that would otherwise collide", () => {
    const paths = [
      childPath("$", "a.b"),
      childPath(childPath("$", "a"), "b"),
      childPath("$", 0),
      childPath("$", "0"),
    ];
    expect(new Set(paths).size).toBe(paths.length);
    expect(paths).toEqual(['$["a.b"]', "$.a.b", "$[0]", '$["0"]']);
  });
});

describe("JSON keys context", () => {
  it("badges every kind of member", () => {
    expect(
      keyItems({ s: "x", n: 1, b: false, z: null, arr: [1, 2, 3], obj: { k: 1 } }).map(
        (i) => i.badge,
      ),
    ).toEqual(["string", "number", "boolean", "null", "[3]", "{1}"]);
  });

  it("lists array indices and nothing for a scalar root", () => {
    expect(keyItems(["a", {}])).toEqual([
      { id: "0", label: "0", badge: "string" },
      { id: "1", label: "1", badge: "{0}" },
    ]);
    expect(keyItems(7)).toEqual([]);
    expect(keyItems(null)).toEqual([]);
  });

  it("keeps the expand-all choice through the stored collapsed keys", () => {
    expect(expandAllFromKeys([])).toBe(true);
    expect(expandAllFromKeys(null)).toBe(true);
    expect(expandAllFromKeys(keysForMode(false))).toBe(false);
    expect(expandAllFromKeys(keysForMode(true))).toBe(true);
    expect(expandAllFromKeys(["anything"])).toBe(false);
  });
});

describe("JSON lines found without building them all", async () => {
  const { JsonLines } = await import("../src/viewers/json-lines");
  const wide: JsonValue = {
    list: Array.from({ length: 40 }, (_, i) =>
      i % 7 === 0 ? { n: i, deep: { x: [i, null] } } : i % 3 === 0 ? [] : `v${i}`,
    ),
    "odd.key": { "0": true, "": false },
    empty: {},
    tail: null,
  };
  const cases: [string, JsonValue, boolean, Map<string, boolean>][] = [
    ["expand all", wide, true, new Map()],
    ["top two levels", wide, false, new Map()],
    [
      "hand-made choices",
      wide,
      false,
      new Map([
        ["$.list[7]", true],
        ["$.list[7].deep", true],
        ['$["odd.key"]', false],
        ["$.list", true],
      ]),
    ],
    ["a closed root", wide, true, new Map([["$", false]])],
    ["an array root", [1, [2, [3, [4]]], "x"], false, new Map()],
    ["a scalar root", "just text", true, new Map()],
  ];
  it.each(cases)("match the full list with %s", (_, root, expandAll, choices) => {
    const all = flattenJson(root, expandAll, choices);
    const lazy = new JsonLines(root, expandAll, choices);
    expect(lazy.count).toBe(all.length);
    expect(lazy.lines(0, lazy.count)).toEqual(all);
  });

  it("finds the line of a top-level member", () => {
    const lazy = new JsonLines(wide, false, new Map());
    const all = flattenJson(wide, false, new Map());
    for (const id of ["list", "odd.key", "empty", "tail"]) {
      const line = all[lazy.topLevelLine(id)]!;
      expect(line.kind !== "close" && line.key).toBe(id);
    }
    expect(lazy.topLevelLine("missing")).toBe(-1);
  });
});
