import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { get } from "svelte/store";
import type { ParsedContent, QuirenConfig } from "../src/commands/types";
import { getTransport, setTransport, type ShellOps } from "../src/commands/transport";
import {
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
import { followOutsideOpens } from "../src/stores/outside-open";
import { startUp } from "../src/stores/startup";
import { installFakeHost, installMemoryStorage, type Handler } from "./fake-transport";

const WELCOME = "/home/u/Documents/Zurazuv/Welcome to Quiren.md";
const markdown = (title: string): ParsedContent => ({
  format: "Markdown",
  data: { html: `<h1>${title}</h1>`, toc: [], frontmatter: { title } } as never,
});

// The host's side of outside opens: a waiting request, pushes, failure reports, title changes.
interface OutsideHost {
  waiting: string | null;
  reports: [string, string][];
  push(path: string): void;
}

function installHost(handlers: Record<string, Handler>, waiting: string | null = null) {
  const host = installFakeHost({
    get_settings: () => ({ ...defaultConfig(), onboarded: true }) as QuirenConfig,
    scan_directory: () => [],
    open_welcome: () => [WELCOME, markdown("Welcome")],
    update_settings: () => null,
    record_file_open: () => null,
    get_sidecar: () => null,
    get_recent_files: () => [],
    get_pinned_files: () => [],
    ...handlers,
  });
  let listener: ((path: string) => void) | null = null;
  const outside: OutsideHost = { waiting, reports: [], push: (p) => listener?.(p) };
  const shell: Partial<ShellOps> = {
    takeOpenRequest: async () => {
      const p = outside.waiting;
      outside.waiting = null;
      return p;
    },
    onOpenRequest: (cb) => {
      listener = cb;
      return () => (listener = null);
    },
    reportOpenFailure: async (path, error) => void outside.reports.push([path, error]),
  };
  getTransport()!.shell = shell as ShellOps;
  return { host, outside };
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

describe("a document asked for at launch", () => {
  it("takes the welcome document's place and is recorded like any opening", async () => {
    const { host, outside } = installHost({ open_file: () => markdown("Notes") }, "/docs/notes.md");
    await startUp();
    expect(get(currentFile)).toBe("/docs/notes.md");
    expect(get(currentContent)).toEqual(markdown("Notes"));
    expect(host.callsTo("open_file")).toEqual([{ path: "/docs/notes.md", json_window: true }]);
    expect(host.callsTo("record_file_open")).toEqual([{ path: "/docs/notes.md" }]);
    expect(host.callsTo("open_welcome")).toHaveLength(0);
    // The welcome folder is not added on a launch that shows another document.
    expect(host.callsTo("update_settings")).toHaveLength(0);
    expect(outside.reports).toEqual([]);
    expect(get(appPhase)).toBe("main");
  });

  it("falls back to the usual start and reports why when it does not open", async () => {
    const { host, outside } = installHost(
      {
        open_file: () => {
          throw "encoding error: invalid utf-8 sequence of 1 bytes from index 3";
        },
      },
      "/docs/latin1.txt",
    );
    await startUp();
    expect(get(currentFile)).toBe(WELCOME);
    expect(host.callsTo("record_file_open")).toHaveLength(0);
    expect(outside.reports).toEqual([
      ["/docs/latin1.txt", "encoding error: invalid utf-8 sequence of 1 bytes from index 3"],
    ]);
  });

  it("changes nothing when nothing was asked for", async () => {
    const { host, outside } = installHost({ open_file: () => markdown("x") });
    await startUp();
    expect(get(currentFile)).toBe(WELCOME);
    expect(host.callsTo("open_file")).toHaveLength(0);
    expect(outside.reports).toEqual([]);
  });

  it("copes with a host that has no outside opens", async () => {
    installFakeHost({
      get_settings: () => ({ ...defaultConfig(), onboarded: true }) as QuirenConfig,
      scan_directory: () => [],
      open_welcome: () => [WELCOME, markdown("Welcome")],
      update_settings: () => null,
      get_recent_files: () => [],
      get_pinned_files: () => [],
    });
    const stop = followOutsideOpens();
    await startUp();
    stop();
    expect(get(currentFile)).toBe(WELCOME);
  });
});

describe("documents pushed while the page runs", () => {
  it("switch the sheet, and the last request wins however the replies settle", async () => {
    const slow: Record<string, () => void> = {};
    const { outside } = installHost({
      open_file: (args) => {
        const path = String(args?.path);
        // The first document answers only after the second one has been asked for.
        if (path === "/a.md")
          return new Promise((resolve) => (slow.a = () => resolve(markdown("A"))));
        return markdown("B");
      },
    });
    const stop = followOutsideOpens();
    outside.push("/a.md");
    outside.push("/b.md");
    await vi.waitFor(() => expect(slow.a).toBeDefined());
    slow.a();
    await vi.waitFor(() => expect(get(currentFile)).toBe("/b.md"));
    await new Promise((r) => setTimeout(r, 20));
    expect(get(currentFile)).toBe("/b.md");
    stop();
    outside.push("/a.md");
    await new Promise((r) => setTimeout(r, 20));
    expect(get(currentFile)).toBe("/b.md");
  });

  it("leave the current document in place when they fail", async () => {
    const { outside } = installHost({
      open_file: () => {
        throw "Failed to read file: No such file or directory (os error 2)";
      },
    });
    currentFile.set("/current.md");
    const stop = followOutsideOpens();
    outside.push("/gone.md");
    await vi.waitFor(() => expect(outside.reports).toHaveLength(1));
    expect(outside.reports[0]).toEqual([
      "/gone.md",
      "Failed to read file: No such file or directory (os error 2)",
    ]);
    expect(get(currentFile)).toBe("/current.md");
    stop();
  });
});
