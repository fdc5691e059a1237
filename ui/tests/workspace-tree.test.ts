import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { get } from "svelte/store";
import type { TreeNode } from "../src/commands/types";
import { setTransport } from "../src/commands/transport";
import { pinnedFiles, recentFiles, settings, tree } from "../src/stores/app";
import { defaultConfig } from "../src/stores/defaults";
import { addDroppedPaths, togglePinned } from "../src/stores/workspace";
import { pathGradient } from "../src/sidebar/gradient";
import { filterTree } from "../src/sidebar/tree-filter";
import { formatIconKind } from "../src/sidebar/format-icons";
import { installFakeHost } from "./fake-transport";

const file = (path: string): TreeNode => ({
  name: path.split("/").pop()!,
  path,
  is_dir: false,
  children: [],
  format_id: "markdown",
  preview: null,
});
const dir = (path: string, children: TreeNode[]): TreeNode => ({
  name: path.split("/").pop()!,
  path,
  is_dir: true,
  children,
  format_id: null,
  preview: null,
});

beforeEach(() => {
  settings.set(defaultConfig());
  tree.set([]);
  recentFiles.set([]);
  pinnedFiles.set([]);
});
afterEach(() => setTransport(null));

describe("pathGradient", () => {
  it.each([
    ["abc", "linear-gradient(106deg, hsl(234, 40%, 35%) 0%, hsl(264, 35%, 25%) 100%)"],
    ["", "linear-gradient(90deg, hsl(0, 40%, 35%) 0%, hsl(30, 35%, 25%) 100%)"],
  ])("%j gives its fixed gradient", (path, gradient) => {
    expect(pathGradient(path)).toBe(gradient);
  });

  it("wraps to 32 bits and keeps hues and angles in range for long and non-ASCII paths", () => {
    for (const path of [
      "/home/u/" + "x".repeat(500) + ".md",
      "/home/ü/日本語/🎬 script.fountain",
    ]) {
      const m =
        /^linear-gradient\((-?\d+)deg, hsl\((\d+), 40%, 35%\) 0%, hsl\((\d+), 35%, 25%\) 100%\)$/.exec(
          pathGradient(path),
        );
      expect(m).not.toBeNull();
      const [angle, hue1, hue2] = m!.slice(1).map(Number);
      expect(angle).toBeGreaterThanOrEqual(-89);
      expect(angle).toBeLessThanOrEqual(269);
      expect(hue1).toBeLessThan(360);
      expect(hue2).toBe((hue1 + 30) % 360);
    }
  });
});

describe("tree filtering", () => {
  const roots = [
    dir("/w", [
      dir("/w/notes", [file("/w/notes/Plan.md"), file("/w/notes/todo.md")]),
      dir("/w/plans", [file("/w/plans/x.md")]),
      file("/w/readme.md"),
    ]),
  ];

  it.each([
    [
      "",
      [
        "/w",
        "/w/notes",
        "/w/notes/Plan.md",
        "/w/notes/todo.md",
        "/w/plans",
        "/w/plans/x.md",
        "/w/readme.md",
      ],
    ],
    ["PLAN", ["/w", "/w/notes", "/w/notes/Plan.md"]], // "plans" the folder does not match by its name
    ["read", ["/w", "/w/readme.md"]],
    ["zzz", []],
  ])("search %j keeps %j", (text, kept) => {
    const paths: string[] = [];
    const walk = (nodes: TreeNode[]) =>
      nodes.forEach((n) => (paths.push(n.path), walk(n.children)));
    walk(filterTree(roots, text));
    expect(paths).toEqual(kept);
  });
});

it.each([
  ["markdown", "document"],
  ["plaintext", "document"],
  [null, "document"],
  ["csv", "table"],
  ["fountain", "screenplay"],
  ["ini", "settings"],
  ["code", "code"],
  ["json", "structured"],
  ["yaml", "structured"],
] as const)("format %j uses the %s icon", (id, kind) => {
  expect(formatIconKind(id)).toBe(kind);
});

describe("library lists and drops", () => {
  it("pinning goes to the back end and reloads both lists", async () => {
    const pinned = new Set<string>();
    const entry = (path: string) => ({
      path,
      name: path.split("/").pop(),
      format_id: "markdown",
      pinned: pinned.has(path),
    });
    const host = installFakeHost({
      toggle_pin: (a) => {
        const p = a!.path as string;
        if (pinned.has(p)) pinned.delete(p);
        else pinned.add(p);
        return pinned.has(p);
      },
      get_pinned_files: () => [...pinned].map(entry),
      get_recent_files: () => [entry("/w/a.md")],
    });
    await togglePinned("/w/a.md");
    expect(get(pinnedFiles).map((e) => e.path)).toEqual(["/w/a.md"]);
    expect(get(recentFiles)).toHaveLength(1);
    await togglePinned("/w/a.md");
    expect(get(pinnedFiles)).toEqual([]);
    expect(host.callsTo("get_recent_files")[0]).toEqual({ limit: 20 });
  });

  it("dropped folders join the workspace once; dropped files are opened instead", async () => {
    const host = installFakeHost({
      scan_directory: (a) => {
        if ((a!.path as string).endsWith(".md")) throw "Not a directory (os error 20)";
        return [];
      },
      update_settings: () => null,
    });
    const opened: string[] = [];
    const open = async (p: string) => void opened.push(p);
    await addDroppedPaths(["/d/one", "/d/note.md", "/d/two", "/d/one"], open);
    expect(get(settings).directories.map((d) => d.path)).toEqual(["/d/one", "/d/two"]);
    expect(get(tree).map((n) => n.path)).toEqual(["/d/one", "/d/two"]);
    expect(opened).toEqual([]);
    await addDroppedPaths(["/d/note.md"], open);
    expect(opened).toEqual(["/d/note.md"]);
    expect(host.callsTo("update_settings")).toHaveLength(2);
  });
});
