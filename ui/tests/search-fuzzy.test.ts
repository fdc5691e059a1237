import { describe, expect, it } from "vitest";
import { markedRuns, rankedResults, searchCandidates } from "../src/shell/search/file-search";
import type { TreeNode } from "../src/commands/types";

const file = (name: string, dir: string): TreeNode => ({
  name,
  path: `${dir}/${name}`,
  is_dir: false,
  children: [],
  format_id: "markdown",
  preview: null,
});
const folder = (name: string, dir: string, children: TreeNode[]): TreeNode => ({
  name,
  path: `${dir}/${name}`,
  is_dir: true,
  children,
  format_id: null,
  preview: null,
});

const tree = [
  folder("w", "", [
    folder("scripts", "/w", [
      file("night-bus.fountain", "/w/scripts"),
      file("day.fountain", "/w/scripts"),
    ]),
    folder("night", "/w", [folder("bus", "/w/night", [file("notes.md", "/w/night/bus")])]),
    file("nightbus-review.md", "/w"),
    file("readme.md", "/w"),
  ]),
];
const candidates = searchCandidates(tree);
const paths = (text: string) => rankedResults(candidates, text).map((r) => r.path);

describe("fuzzy file search", () => {
  it("knows each file's folder inside the workspace", () => {
    expect(candidates.map((c) => c.folder)).toEqual([
      "w/scripts",
      "w/scripts",
      "w/night/bus",
      "w",
      "w",
    ]);
  });

  it("words apart in the query find the names that join them, before the folder match", () => {
    const found = paths("night bus");
    expect(found.slice(0, 2).sort()).toEqual([
      "/w/nightbus-review.md",
      "/w/scripts/night-bus.fountain",
    ]);
    expect(found[2]).toBe("/w/night/bus/notes.md");
  });

  it.each([
    // A plain substring of a name comes first, in tree order.
    ["bus", ["/w/scripts/night-bus.fountain", "/w/nightbus-review.md", "/w/night/bus/notes.md"]],
    ["zzz", []],
    ["   ", []],
  ])("%j ranks %j", (text, expected) => {
    expect(paths(text)).toEqual(expected);
  });

  it("a folder's name finds the files inside it", () => {
    expect(paths("scripts").sort()).toEqual([
      "/w/scripts/day.fountain",
      "/w/scripts/night-bus.fountain",
    ]);
  });

  it("names rank above folders even when the folder matches better", () => {
    const results = rankedResults(candidates, "notes");
    expect(results[0]!.path).toBe("/w/night/bus/notes.md");
    const nb = rankedResults(candidates, "nb");
    // Every name match before the first match found only in the path.
    const firstPathOnly = nb.findIndex((r) => r.nameMarks.length === 0);
    expect(
      firstPathOnly === -1 || nb.slice(firstPathOnly).every((r) => r.nameMarks.length === 0),
    ).toBe(true);
  });

  it("marks the matched characters in the name and in the folder", () => {
    const bus = rankedResults(candidates, "night bus").find((r) => r.name === "night-bus.fountain");
    expect(markedRuns(bus!.name, bus!.nameMarks)).toEqual([
      { text: "night", mark: true },
      { text: "-", mark: false },
      { text: "bus", mark: true },
      { text: ".fountain", mark: false },
    ]);
    const byFolder = rankedResults(candidates, "scripts")[0]!;
    expect(byFolder.nameMarks).toEqual([]);
    expect(markedRuns(byFolder.folder, byFolder.folderMarks)).toEqual([
      { text: "w/", mark: false },
      { text: "scripts", mark: true },
    ]);
  });

  it("keeps at most eight", () => {
    const many = searchCandidates(
      Array.from({ length: 12 }, (_, i) => file(`chapter-${i}.md`, "/w")),
    );
    expect(rankedResults(many, "chapter")).toHaveLength(8);
    expect(rankedResults(many, "chapter").map((r) => r.name)).toEqual(
      Array.from({ length: 8 }, (_, i) => `chapter-${i}.md`),
    );
  });
});
