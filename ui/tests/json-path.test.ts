import { describe, expect, it } from "vitest";
import {
  formatJqPath,
  formatJsonPath,
  lineOfPath,
  parsePath,
  segmentsOfLine,
  valueTextOfLine,
  type PathSegment,
} from "../src/viewers/json-path";
import { indexRawJson } from "../src/viewers/json-raw-lines";

describe("path formatting", () => {
  const cases: [PathSegment[], string, string][] = [
    [[], "$", "."],
    [["a", "b", 3], "$.a.b[3]", ".a.b[3]"],
    [[0], "$[0]", ".[0]"],
    [["a b"], '$["a b"]', '.["a b"]'],
    [["a.b"], '$["a.b"]', '.["a.b"]'],
    [["x", "a.b", 2], '$.x["a.b"][2]', '.x["a.b"][2]'],
    [['q"uote\\'], '$["q\\"uote\\\\"]', '.["q\\"uote\\\\"]'],
    [["1st"], '$["1st"]', '.["1st"]'],
    [["_ok9"], "$._ok9", "._ok9"],
    [[""], '$[""]', '.[""]'],
    [["é"], '$["é"]', '.["é"]'],
  ];
  it.each(cases)("%j → %s and %s", (segments, jsonPath, jqPath) => {
    expect(formatJsonPath(segments)).toBe(jsonPath);
    expect(formatJqPath(segments)).toBe(jqPath);
    // Both forms read back to the same segments.
    expect(parsePath(jsonPath)).toEqual(segments);
    expect(parsePath(jqPath)).toEqual(segments);
  });

  it("reads typed paths in the looser forms and refuses broken ones", () => {
    expect(parsePath("a.b[1]")).toEqual(["a", "b", 1]);
    expect(parsePath('.a.["b c"]')).toEqual(["a", "b c"]);
    expect(parsePath("$['it''s']")).toBeNull();
    expect(parsePath("$['x y']")).toEqual(["x y"]);
    expect(parsePath("$[")).toBeNull();
    expect(parsePath('$["open]')).toBeNull();
    expect(parsePath("$.a]")).toBeNull();
  });
});

describe("paths in the line index", () => {
  const raw = [
    "{",
    '  "a b": {',
    '    "list": [',
    "      1,",
    "      {",
    '        "deep": "x"',
    "      }",
    "    ]",
    "  },",
    '  "z": null',
    "}",
  ].join("\n");
  const index = indexRawJson(raw)!;

  it("gives each line its path and finds the line of a path", () => {
    expect(segmentsOfLine(index, 0)).toEqual([]);
    expect(segmentsOfLine(index, 3)).toEqual(["a b", "list", 0]);
    expect(segmentsOfLine(index, 5)).toEqual(["a b", "list", 1, "deep"]);
    expect(segmentsOfLine(index, 7)).toEqual(["a b", "list"]); // a closing bracket
    for (const line of [0, 1, 2, 3, 4, 5, 9])
      expect(lineOfPath(index, segmentsOfLine(index, line))).toBe(line);
    expect(lineOfPath(index, ["a b", "list", 2])).toBe(-1);
    expect(lineOfPath(index, ["z", "no"])).toBe(-1);
    expect(lineOfPath(index, ["a b", 0])).toBe(-1);
  });

  it("copies a value as JSON without its key or indentation", () => {
    expect(valueTextOfLine(index, 5)).toBe('"x"');
    expect(valueTextOfLine(index, 9)).toBe("null");
    const block = valueTextOfLine(index, 2);
    expect(block).toBe('[\n  1,\n  {\n    "deep": "x"\n  }\n]');
    expect(JSON.parse(block)).toEqual([1, { deep: "x" }]);
  });
});
