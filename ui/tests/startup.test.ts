import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { get } from "svelte/store";
import type { ParsedContent, QuirenConfig } from "../src/commands/types";
import { setTransport } from "../src/commands/transport";
import {
  activeTheme,
  appPhase,
  currentContent,
  currentFile,
  currentSidecar,
  pinnedFiles,
  recentFiles,
  settings,
  tree,
} from "../src/stores/app";
import { resetViewStateForTests } from "../src/stores/actions";
import { defaultConfig } from "../src/stores/defaults";
import { SAMPLE_PATH } from "../src/stores/sample";
import { startUp } from "../src/stores/startup";
import { addDirectory, handleFileEvent, refreshTree } from "../src/stores/workspace";
import { installFakeHost, installMemoryStorage } from "./fake-transport";

const WELCOME = "/home/u/Documents/Zurazuv/Welcome to Quiren.md";
const welcome: ParsedContent = {
  format: "Markdown",
  data: { html: "<h1>Hi</h1>", toc: [], frontmatter: null },
};
const entry = (path: string) => ({ path, last_opened: null, open_count: 1, pinned: false });

function config(patch: Partial<QuirenConfig> = {}): QuirenConfig {
  return { ...defaultConfig(), ...patch };
}

beforeEach(() => {
  settings.set(defaultConfig());
  currentFile.set(null);
  currentContent.set(null);
  currentSidecar.set(null);
  tree.set([]);
  recentFiles.set([]);
  pinnedFiles.set([]);
  appPhase.set("loading");
  resetViewStateForTests();
  installMemoryStorage();
});
afterEach(() => setTransport(null));

describe("start-up", () => {
  it("opens the welcome document and adds its folder to the workspace once", async () => {
    const host = installFakeHost({
      get_settings: () => config({ onboarded: true }),
      scan_directory: () => [],
      open_welcome: () => [WELCOME, welcome],
      update_settings: () => null,
      get_recent_files: () => [entry("/r.md")],
      get_pinned_files: () => [entry("/p.md")],
    });
    await startUp();
    await vi.waitFor(() => expect(get(recentFiles)).toHaveLength(1));
    expect(get(currentFile)).toBe(WELCOME);
    expect(get(currentContent)).toEqual(welcome);
    expect(get(settings).directories).toEqual([
      { path: "/home/u/Documents/Zurazuv", enabled_formats: null },
    ]);
    expect(get(tree).map((n) => [n.name, n.path])).toEqual([
      ["Zurazuv", "/home/u/Documents/Zurazuv"],
    ]);
    expect(get(pinnedFiles).map((e) => e.path)).toEqual(["/p.md"]);
    expect(get(appPhase)).toBe("main");
    expect(host.callsTo("get_recent_files")).toEqual([{ limit: 20 }]);
    expect(host.callsTo("update_settings")).toHaveLength(1);
  });

  it("does not add the welcome folder again and shows onboarding before it is done", async () => {
    const host = installFakeHost({
      get_settings: () =>
        config({
          directories: [{ path: "/home/u/Documents/Zurazuv", enabled_formats: ["markdown"] }],
        }),
      scan_directory: () => [],
      open_welcome: () => [WELCOME, welcome],
      update_settings: () => null,
      get_recent_files: () => [],
      get_pinned_files: () => [],
    });
    await startUp();
    expect(host.callsTo("update_settings")).toHaveLength(0);
    // Not onboarded: no tree scan at start.
    expect(host.callsTo("scan_directory")).toHaveLength(0);
    expect(get(appPhase)).toBe("onboarding");
    expect(get(currentFile)).toBe(WELCOME);
  });

  it("starts where the reader left off: the most recent document that still opens", async () => {
    const notes: ParsedContent = {
      format: "Plaintext",
      data: { text: "notes", line_count: 1, encoding: "utf-8" },
    };
    const host = installFakeHost({
      get_settings: () => config({ onboarded: true }),
      scan_directory: () => [],
      open_welcome: () => [WELCOME, welcome],
      update_settings: () => null,
      // The last one read was deleted since; the one before it is still there.
      get_recent_files: () => [entry("/gone.md"), entry("/w/notes.txt"), entry("/w/old.txt")],
      get_pinned_files: () => [],
      open_file: (a) => {
        if (a!.path === "/w/notes.txt") return notes;
        throw "Failed to read file: No such file or directory (os error 2)";
      },
      get_sidecar: () => null,
    });
    await startUp();
    expect(get(currentFile)).toBe("/w/notes.txt");
    expect(get(currentContent)).toEqual(notes);
    expect(host.callsTo("open_file")).toEqual([
      { path: "/gone.md", json_window: true },
      { path: "/w/notes.txt", json_window: true },
    ]);
    // A restart is no new opening, and the welcome document is not needed.
    expect(host.callsTo("record_file_open")).toEqual([]);
    expect(host.callsTo("open_welcome")).toEqual([]);
    expect(host.callsTo("get_recent_files")).toEqual([{ limit: 20 }]);
  });

  it("a removed welcome folder does not come back on the next start", async () => {
    const handlers = {
      get_settings: () => config({ onboarded: true }),
      scan_directory: () => [],
      open_welcome: () => [WELCOME, welcome],
      update_settings: () => null,
      get_recent_files: () => [],
      get_pinned_files: () => [],
    };
    installFakeHost(handlers);
    await startUp();
    expect(get(settings).directories.map((d) => d.path)).toEqual(["/home/u/Documents/Zurazuv"]);
    // The reader takes it out; the next start opens the welcome document but leaves the
    // workspace as the reader left it.
    settings.set(config({ onboarded: true }));
    currentFile.set(null);
    const again = installFakeHost(handlers);
    await startUp();
    expect(get(currentFile)).toBe(WELCOME);
    expect(get(settings).directories).toEqual([]);
    expect(again.callsTo("update_settings")).toHaveLength(0);
  });

  it("knows the stored custom themes before it applies the configured one", async () => {
    const dusk = {
      id: "dusk",
      name: "Dusk",
      mode: "dark",
      builtin: false,
      colors: { "content-bg": "#20202a" },
    };
    installFakeHost({
      get_custom_themes: () => [dusk],
      get_settings: () =>
        config({ onboarded: true, appearance: { ...defaultConfig().appearance, theme: "dusk" } }),
      scan_directory: () => [],
      open_welcome: () => [WELCOME, welcome],
      update_settings: () => null,
      get_recent_files: () => [],
      get_pinned_files: () => [],
    });
    await startUp();
    expect(get(activeTheme)?.id).toBe("dusk");
    expect(get(activeTheme)?.colors["content-bg"]).toBe("#20202a");
  });

  it("shows the built-in sample when there is no bridge", async () => {
    installFakeHost({});
    await startUp();
    expect(get(currentFile)).toBe(SAMPLE_PATH);
    const content = get(currentContent);
    expect(content?.format).toBe("Markdown");
    if (content?.format !== "Markdown") return;
    expect(content.data.toc.map((t) => [t.text, t.level, t.id])).toEqual([
      ["Getting Started", 2, "getting-started"],
      ["A Note on Design", 3, "a-note-on-design"],
      ["Supported Formats", 4, "supported-formats"],
      ["Themes", 2, "themes"],
      ["Customization", 3, "customization"],
      ["Your Documents Are Safe", 2, "your-documents"],
    ]);
    expect(content.data.frontmatter).toEqual({
      title: "Welcome to Quiren",
      date: "2024-03-15",
      tags: ["welcome", "guide"],
    });
    // Every table-of-contents id names a heading in the text.
    for (const t of content.data.toc) expect(content.data.html).toContain(`id="${t.id}"`);
  });
});

describe("workspace", () => {
  it("adds a folder only once and leaves unscannable folders out of the tree", async () => {
    installFakeHost({
      update_settings: () => null,
      scan_directory: (a) => {
        if (a!.path === "C:\\bad") throw "Failed to read file: denied";
        return [
          {
            name: "a.md",
            path: `${a!.path}/a.md`,
            is_dir: false,
            children: [],
            format_id: "markdown",
            preview: null,
          },
        ];
      },
    });
    await addDirectory("/good");
    await addDirectory("C:\\bad");
    await addDirectory("/good");
    expect(get(settings).directories.map((d) => d.path)).toEqual(["/good", "C:\\bad"]);
    await refreshTree();
    expect(get(tree).map((n) => n.name)).toEqual(["good"]);
    expect(get(tree)[0].children).toHaveLength(1);
  });

  it("follows file events for the open document", async () => {
    const v2: ParsedContent = {
      format: "Plaintext",
      data: { text: "v2", line_count: 1, encoding: "UTF-8" },
    };
    const host = installFakeHost({ open_file: () => v2, scan_directory: () => [] });
    settings.set(config({ directories: [{ path: "/w", enabled_formats: null }] }));
    currentFile.set("/w/a.txt");
    await handleFileEvent({ kind: "Changed", path: "/w/other.txt" });
    expect(host.callsTo("open_file")).toHaveLength(0);
    await handleFileEvent({ kind: "Changed", path: "/w/a.txt" });
    expect(get(currentContent)).toEqual(v2);
    expect(get(currentFile)).toBe("/w/a.txt");
    host.handlers.open_file = () => {
      throw "No such file or directory (os error 2)";
    };
    await handleFileEvent({ kind: "Removed", path: "/w/a.txt" });
    expect(get(currentFile)).toBeNull();
    expect(get(currentContent)).toBeNull();
    expect(host.callsTo("scan_directory")).toHaveLength(1);
  });
});
