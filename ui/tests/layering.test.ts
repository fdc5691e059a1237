// The page's folders form layers: commands (the only code that reaches the host) at the bottom,
// the theme model above it, the stores above that, then the views, and the shell on top. This
// reads every import in src/ and fails on an edge the table below does not allow, so the
// structure cannot drift one convenient import at a time.
import { describe, expect, it } from "vitest";

// Every source file's text, keyed by its path relative to src/.
const SOURCES: Record<string, string> = Object.fromEntries(
  Object.entries(
    import.meta.glob<string>(["../src/**/*.ts", "../src/**/*.svelte"], {
      query: "?raw",
      import: "default",
      eager: true,
    }),
  ).map(([path, text]) => [path.replace(/^\.\.\/src\//, ""), text]),
);

// Folder → the folders it may import from (besides itself). "." is the entry (main.ts,
// App.svelte), which may import anything; nothing imports it.
const ALLOWED: Record<string, readonly string[]> = {
  commands: [],
  styles: [],
  themes: ["commands"],
  stores: ["commands", "themes"],
  viewers: ["commands", "stores", "themes", "styles"],
  settings: ["commands", "stores", "themes", "styles"],
  sidebar: ["commands", "stores", "settings", "styles"],
  onboarding: ["commands", "stores", "themes", "settings", "shell"],
  find: ["commands", "stores", "styles"],
  shell: ["commands", "stores", "themes", "settings", "sidebar", "viewers", "styles", "find"],
};

// Inside commands/, the host transports and their picker; only the entry installs one.
const TRANSPORTS = [
  "commands/transport-desktop",
  "commands/transport-web",
  "commands/install-transport",
];
// What commands/transport.ts offers outside commands/: the shell's own operations and event
// subscriptions. Commands go through the typed bindings, never through a raw `invoke`.
const TRANSPORT_EXPORTS_OUTSIDE = new Set([
  "shell",
  "hostKind",
  "listen",
  "ShellOps",
  "SaveDialogOptions",
  "type",
]);

interface ImportEdge {
  from: string; // file, relative to src/
  to: string; // file, relative to src/, without extension
  names: string[]; // the imported names ("*" for a namespace or a side-effect import)
}

// Resolves `spec` as written in `file` to a path relative to src/ ("../stores/app" in
// "themes/x.ts" is "stores/app"); a path leaving src/ keeps its leading "..".
function resolveSpec(file: string, spec: string): string {
  const parts = file.split("/").slice(0, -1);
  for (const part of spec.split("/")) {
    if (part === "..") {
      if (parts.length && parts[parts.length - 1] !== "..") parts.pop();
      else parts.push("..");
    } else if (part !== ".") parts.push(part);
  }
  return parts.join("/");
}

// Static `import … from "x"`, `export … from "x"`, `import "x"` and dynamic `import("x")`.
const IMPORT =
  /(?:\bimport|\bexport)\s*(?:(type\s+)?([\w*\s{},$]*?)\s*from\s*)?["']([^"']+)["']|\bimport\(\s*["']([^"']+)["']\s*\)/g;

function importsOf(file: string, text: string): ImportEdge[] {
  const edges: ImportEdge[] = [];
  for (const match of text.matchAll(IMPORT)) {
    const spec = match[3] ?? match[4];
    if (!spec.startsWith(".")) continue; // packages
    const target = resolveSpec(file, spec).replace(/\.(ts|svelte|css)$/, "");
    const clause = match[2] ?? "";
    const names = clause.includes("{")
      ? clause
          .replace(/^[^{]*\{|\}.*$/gs, "")
          .split(",")
          .map(
            (n) =>
              n
                .trim()
                .replace(/^type\s+/, "")
                .split(/\s+as\s+/)[0],
          )
          .filter(Boolean)
      : ["*"];
    edges.push({ from: file, to: target, names });
  }
  return edges;
}

function folderOf(path: string): string {
  return path.includes("/") ? path.slice(0, path.indexOf("/")) : ".";
}

// The reasons an edge breaks the layering; empty when it is allowed.
function violations(edge: ImportEdge): string[] {
  const from = folderOf(edge.from);
  const to = folderOf(edge.to);
  const out: string[] = [];
  if (to === "." && from !== ".") out.push(`${edge.from} imports the entry ${edge.to}`);
  if (from !== "." && from !== to && !(ALLOWED[from] ?? []).includes(to)) {
    out.push(`${edge.from} (${from}) may not import ${edge.to} (${to})`);
  }
  if (from !== "commands" && from !== ".") {
    if (TRANSPORTS.includes(edge.to))
      out.push(`${edge.from} reaches a host transport (${edge.to})`);
    if (edge.to === "commands/transport") {
      const raw = edge.names.filter((n) => !TRANSPORT_EXPORTS_OUTSIDE.has(n));
      if (raw.length) out.push(`${edge.from} takes ${raw.join(", ")} from commands/transport`);
    }
  }
  return out;
}

function allEdges(): ImportEdge[] {
  return Object.entries(SOURCES).flatMap(([file, text]) => importsOf(file, text));
}

describe("page layering", () => {
  it("finds the imports of every source file", () => {
    const edges = allEdges();
    // A reader that found nothing would pass every rule below; make sure it sees known edges.
    const seen = (from: string, to: string) => edges.some((e) => e.from === from && e.to === to);
    expect(seen("stores/actions.ts", "commands/bindings")).toBe(true);
    expect(seen("shell/MainLayout.svelte", "shell/QuickSelector")).toBe(true);
    expect(seen("viewers/registry.ts", "viewers/FallbackView")).toBe(true);
    expect(seen("main.ts", "commands/install-transport")).toBe(true);
  });

  it("has no import the layer table does not allow", () => {
    expect(allEdges().flatMap(violations)).toEqual([]);
  });

  it("allows no cycle between folders", () => {
    const reaches = (from: string, to: string, seen = new Set<string>()): boolean =>
      (ALLOWED[from] ?? []).some(
        (next) => next === to || (!seen.has(next) && (seen.add(next), reaches(next, to, seen))),
      );
    for (const folder of Object.keys(ALLOWED)) expect(reaches(folder, folder), folder).toBe(false);
  });

  it.each([
    [
      "an upward import",
      "themes/x.ts",
      'import { settings } from "../stores/app";',
      "may not import",
    ],
    [
      "a view reaching the sidebar",
      "viewers/x.ts",
      'import X from "../sidebar/FileTree.svelte";',
      "may not import",
    ],
    [
      "a lazy upward import",
      "viewers/x.ts",
      'const v = () => import("../shell/MainLayout.svelte");',
      "may not import",
    ],
    [
      "a store reaching the shell",
      "stores/x.ts",
      'export { TITLE_AREA_HEIGHT } from "../shell/geometry";',
      "may not import",
    ],
    [
      "a raw command call",
      "stores/x.ts",
      'import { invoke, shell } from "../commands/transport";',
      "takes invoke",
    ],
    [
      "a host transport",
      "settings/x.ts",
      'import { createWebTransport } from "../commands/transport-web";',
      "host transport",
    ],
    [
      "an import of the entry",
      "shell/x.ts",
      'import App from "../App.svelte";',
      "imports the entry",
    ],
  ])("catches %s", (_, file, line, reason) => {
    const found = importsOf(file, line).flatMap(violations);
    expect(found.join("\n")).toContain(reason);
  });

  it.each([
    [
      "a multi-line type import",
      "stores/x.ts",
      'import type {\n  QuirenConfig,\n  Theme,\n} from "../commands/types";',
    ],
    [
      "the shell operations",
      "settings/x.ts",
      'import { shell, type ShellOps } from "../commands/transport";',
    ],
    ["a sibling module", "viewers/x.ts", 'import { findSheet } from "./sheet";'],
  ])("allows %s", (_, file, line) => {
    const edges = importsOf(file, line);
    expect(edges).toHaveLength(1);
    expect(edges.flatMap(violations)).toEqual([]);
  });
});
