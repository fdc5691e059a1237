// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  countLabel,
  firstAtOrAfter,
  literalMatcher,
  matchRanges,
  searchBySource,
  searchUnits,
  stepMatch,
  type FindMatch,
} from "../src/find/find-text";
import { DomFindSource } from "../src/find/dom-source";
import { rangesInNodes } from "../src/find/highlight";

const source = (lines: string[]) => ({ count: lines.length, text: (i: number) => lines[i]! });

describe("matching", () => {
  it.each([
    [
      "Night night NIGHT",
      "night",
      false,
      [
        [0, 5],
        [6, 11],
        [12, 17],
      ],
    ],
    ["Night night NIGHT", "night", true, [[6, 11]]],
    ["a.b axb", "a.b", false, [[0, 3]]], // a literal, never a pattern
    ["(x) [y] $z^", "[y]", false, [[4, 7]]],
    [
      "aaaa",
      "aa",
      false,
      [
        [0, 2],
        [2, 4],
      ],
    ], // no overlaps
    ["Straße STRASSE", "straße", false, [[0, 6]]],
    [
      "ÉCOLE école",
      "école",
      false,
      [
        [0, 5],
        [6, 11],
      ],
    ], // folds beyond ASCII
  ])("%j for %j (case %s) gives %j", (text, query, cs, expected) => {
    expect(matchRanges(text, literalMatcher(query, cs)!)).toEqual(expected);
  });

  it("an empty query matches nothing", () => {
    expect(literalMatcher("", false)).toBeNull();
  });
});

describe("searching a document's units", () => {
  it("finds every match with its unit and its place in the unit", async () => {
    const found = await searchUnits(source(["one bus", "no", "bus bus"]), "bus", false);
    expect(found).toEqual<FindMatch[]>([
      { unit: 0, ordinal: 0, start: 4, end: 7 },
      { unit: 2, ordinal: 0, start: 0, end: 3 },
      { unit: 2, ordinal: 1, start: 4, end: 7 },
    ]);
  });

  it("hands the page back between slices and reports progress on the way", async () => {
    const lines = Array.from({ length: 5000 }, (_, i) => (i % 1000 === 0 ? "needle" : "hay"));
    let pauses = 0;
    const progress: number[] = [];
    let clock = 0;
    const realNow = performance.now;
    // Every reading of the clock moves it on by 1 ms: a budget of 5 ms allows a few checks.
    performance.now = () => (clock += 1);
    try {
      const found = await searchUnits(source(lines), "needle", false, {
        budgetMs: 5,
        yieldToPage: async () => {
          pauses++;
        },
        onProgress: (f, done) => progress.push(done ? -f.length : f.length),
      });
      expect(found!.map((m) => m.unit)).toEqual([0, 1000, 2000, 3000, 4000]);
    } finally {
      performance.now = realNow;
    }
    expect(pauses).toBeGreaterThan(3);
    expect(progress.at(-1)).toBe(-5);
    // Progress only grows.
    const partial = progress.slice(0, -1);
    expect(partial).toEqual([...partial].sort((a, b) => a - b));
  });

  it("stops when cancelled and answers null", async () => {
    const lines = Array.from({ length: 10000 }, () => "needle");
    let cancelled = false;
    const found = await searchUnits(source(lines), "needle", false, {
      budgetMs: -1, // pause at every check
      yieldToPage: async () => {
        cancelled = true;
      },
      isCancelled: () => cancelled,
    });
    expect(found).toBeNull();
  });
});

describe("searching through a source's own search", () => {
  const hits: FindMatch[] = [
    { unit: 3, ordinal: 0, start: 1, end: 4 },
    { unit: 3, ordinal: 1, start: 8, end: 11 },
    { unit: 9000, ordinal: 0, start: 0, end: 3 },
  ];

  it.each([
    {
      name: "reports every match at once",
      query: "bus",
      cancelled: false,
      answer: hits,
      max: undefined,
      expected: hits,
    },
    {
      name: "keeps at most the cap",
      query: "bus",
      cancelled: false,
      answer: hits,
      max: 2,
      expected: hits.slice(0, 2),
    },
    {
      name: "answers null when cancelled meanwhile",
      query: "bus",
      cancelled: true,
      answer: hits,
      max: undefined,
      expected: null,
    },
    {
      name: "answers null when the source fails",
      query: "bus",
      cancelled: false,
      answer: null,
      max: undefined,
      expected: null,
    },
  ])("$name", async ({ query, cancelled, answer, max, expected }) => {
    const asked: [string, boolean][] = [];
    const reports: [number, boolean][] = [];
    const found = await searchBySource(
      {
        search: async (q, c) => {
          asked.push([q, c]);
          return answer;
        },
      },
      query,
      true,
      {
        isCancelled: () => cancelled,
        maxMatches: max,
        onProgress: (f, done) => reports.push([f.length, done]),
      },
    );
    expect(found).toEqual(expected);
    expect(asked).toEqual([["bus", true]]);
    expect(reports).toEqual(expected ? [[expected.length, true]] : []);
  });

  it("does not ask for an empty query", async () => {
    let asked = false;
    const found = await searchBySource(
      {
        search: async () => {
          asked = true;
          return [];
        },
      },
      "",
      false,
    );
    expect(found).toEqual([]);
    expect(asked).toBe(false);
  });
});

describe("moving between matches", () => {
  const matches: FindMatch[] = [3, 3, 10, 42].map((unit, i) => ({
    unit,
    ordinal: i === 1 ? 1 : 0,
    start: 0,
    end: 1,
  }));
  it.each([
    [0, 0],
    [3, 0],
    [4, 2],
    [10, 2],
    [11, 3],
    [43, 0], // past the last: wraps to the first
  ])("the first match at or after unit %i is #%i", (unit, index) => {
    expect(firstAtOrAfter(matches, unit)).toBe(index);
  });

  it.each([
    [0, 4, 1, 1],
    [3, 4, 1, 0],
    [0, 4, -1, 3],
    [-1, 4, 1, 0],
    [-1, 4, -1, 3],
    [0, 0, 1, -1],
  ])("from %i of %i a step of %i lands on %i", (index, count, step, expected) => {
    expect(stepMatch(index, count, step as 1 | -1)).toBe(expected);
  });

  it.each([
    [0, 3, false, "1 of 3"],
    [2, 3, true, "3 of 3+"],
    [-1, 0, false, "No results"],
    [-1, 0, true, "…"],
  ])("label for %i of %i (searching %s) is %j", (index, count, searching, label) => {
    expect(countLabel(index, count, searching)).toBe(label);
  });
});

describe("the page's own text", () => {
  it("groups text by block, so a match crosses inline markup but not paragraphs", async () => {
    const root = document.createElement("div");
    root.innerHTML =
      "<h2>Night <em>bus</em></h2><p>The night</p><p>bus leaves</p><script>night</script>";
    const dom = (await DomFindSource.build(root))!;
    expect(Array.from({ length: dom.count }, (_, i) => dom.text(i))).toEqual([
      "Night bus",
      "The night",
      "bus leaves",
    ]);
    const found = await searchUnits(dom, "night bus", false);
    expect(found!.map((m) => m.unit)).toEqual([0]);
    // The range runs from the heading's text into the emphasis.
    const [range] = rangesInNodes(dom.textNodes(0), [[found![0]!.start, found![0]!.end]]);
    expect(range!.toString()).toBe("Night bus");
  });

  it("maps offsets into runs of text nodes, at node edges too", () => {
    const p = document.createElement("p");
    p.innerHTML = "ab<b>cd</b>ef";
    const nodes = [
      p.firstChild as Text,
      p.querySelector("b")!.firstChild as Text,
      p.lastChild as Text,
    ];
    const ranges = rangesInNodes(nodes, [
      [0, 2],
      [2, 4],
      [1, 5],
      [4, 6],
    ]);
    expect(ranges.map((r) => r.toString())).toEqual(["ab", "cd", "bcde", "ef"]);
    // "ab" ends in the first node, not at the start of the second.
    expect(ranges[0]!.endContainer).toBe(nodes[0]);
  });
});
