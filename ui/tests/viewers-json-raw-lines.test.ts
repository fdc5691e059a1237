import { describe, expect, it } from "vitest";
import { JsonLines } from "../src/viewers/json-lines";
import { indexRawJson, rawKeyItems, RawJsonLines } from "../src/viewers/json-raw-lines";
import { keyItems, type JsonLine, type JsonValue } from "../src/viewers/json-tree";

// The back end's layout: two-space indentation, one member or element per line, "{}" and "[]"
// for empty blocks. JSON.stringify writes exactly that.
const written = (v: JsonValue) => JSON.stringify(v, null, 2);

// Lines without the block paths, which each model names its own way.
const plain = (lines: JsonLine[]) => lines.map((l) => (l.kind === "open" ? { ...l, path: "" } : l));

const docs: [string, JsonValue][] = [
  [
    "nested objects and arrays",
    { a: { b: { c: [1, "x", { d: [true, false, null] }] } }, n: null, z: -1.5e-7 },
  ],
  ["empty blocks at every depth", { e: {}, f: [], g: [[], {}, [[]]], h: { i: {} } }],
  ["an array root", [1, [2, [3, [4]]], { k: "v" }]],
  [
    "awkward strings and names",
    { 'q"uote': 'a "b" \\ c\n\td', "ü ñ 東京": "📘", "": "", "a:b": "c, d", "\\": "}" },
  ],
  ["a scalar root", 42],
  ["a string root", "just text"],
  ["an empty root", {}],
];

describe("JSON tree read from the written text", () => {
  it.each(docs)("shows the same lines as the parsed tree: %s", (_, doc) => {
    const index = indexRawJson(written(doc));
    expect(index).not.toBeNull();
    for (const expandAll of [true, false]) {
      const raw = new RawJsonLines(index!, expandAll, new Map());
      const parsed = new JsonLines(doc, expandAll, new Map());
      expect(raw.count).toBe(parsed.count);
      expect(plain(raw.lines(0, raw.count))).toEqual(plain(parsed.lines(0, parsed.count)));
    }
    expect(rawKeyItems(index!)).toEqual(keyItems(doc));
  });

  it("opens and closes single blocks by their path, and finds top-level members", () => {
    const doc: JsonValue = { a: { b: { c: [1, 2] } }, list: [{ x: 1 }, { y: 2 }], tail: true };
    const index = indexRawJson(written(doc))!;
    const pathOf = (lines: RawJsonLines, key: string) =>
      (
        lines.lines(0, lines.count).find((l) => l.kind === "open" && l.key === key) as {
          path: string;
        }
      ).path;
    const collapsed = new RawJsonLines(index, false, new Map());
    // The same hand-made choices, named by each model's own paths, give the same lines.
    const cases: [Map<string, boolean>, Map<string, boolean>][] = [
      [new Map([[pathOf(collapsed, "b"), true]]), new Map([["$.a.b", true]])],
      [
        new Map([
          [pathOf(collapsed, "a"), false],
          [pathOf(collapsed, "0"), true],
        ]),
        new Map([
          ["$.a", false],
          ["$.list[0]", true],
        ]),
      ],
    ];
    for (const [rawChoices, parsedChoices] of cases) {
      for (const expandAll of [true, false]) {
        const raw = new RawJsonLines(index, expandAll, rawChoices);
        const parsed = new JsonLines(doc, expandAll, parsedChoices);
        expect(plain(raw.lines(0, raw.count))).toEqual(plain(parsed.lines(0, parsed.count)));
      }
    }
    const closedA = new RawJsonLines(index, true, new Map([[pathOf(collapsed, "a"), false]]));
    expect(closedA.line(1)).toMatchObject({ kind: "open", key: "a", expanded: false });
    expect(closedA.topLevelLine("list")).toBe(2);
    expect(closedA.topLevelLine("tail")).toBe(closedA.count - 2);
    expect(closedA.topLevelLine("nope")).toBe(-1);
  });

  it.each([
    ["compact text", '{"a":1}'],
    ["two members on a line", '{\n  "a": 1, "b": 2\n}'],
    ["wrong indentation", '{\n    "a": 1\n}'],
    ["an unclosed block", '{\n  "a": [\n    1\n  ]'],
    ["a mismatched bracket", '{\n  "a": [\n    1\n  }\n}'],
    ["a member without a name", "{\n  1\n}"],
    ["two roots", "1\n2"],
    ["a value that is not JSON", '{\n  "a": nope\n}'],
    ["nothing", ""],
  ])("refuses text in another shape: %s", (_, text) => {
    expect(indexRawJson(text)).toBeNull();
  });

  it("shows a string line that does not decode as the text it is", () => {
    // Strings are not walked while indexing; the line decodes when shown, and fails softly.
    const index = indexRawJson('{\n  "a": "x", "b": "y"\n}')!;
    expect(new RawJsonLines(index, true, new Map()).line(1)).toEqual({
      kind: "leaf",
      key: "a",
      depth: 1,
      value: '"x", "b": "y"',
    });
  });
});
