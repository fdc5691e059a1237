import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { get } from "svelte/store";
import type { ParsedContent } from "../src/commands/types";
import { setTransport } from "../src/commands/transport";
import { currentContent, currentFile, settings, tree } from "../src/stores/app";
import { coalesced } from "../src/stores/coalesce";
import { defaultConfig } from "../src/stores/defaults";
import {
  handleFileEvent,
  isMissingFileError,
  resetFileEventsForTests,
} from "../src/stores/workspace";
import { installFakeHost } from "./fake-transport";

const text = (t: string): ParsedContent => ({
  format: "Plaintext",
  data: { text: t, line_count: 1, encoding: "UTF-8" },
});
const GONE = "No such file or directory (os error 2)";
const OPEN = "/w/a.txt";

// A disk the fake back end reads from: path -> text, absent when deleted.
function fakeDisk(files: Record<string, string>) {
  const disk = new Map(Object.entries(files));
  const host = installFakeHost({
    open_file: (args) => {
      const t = disk.get(args!.path as string);
      if (t === undefined) throw GONE;
      return text(t);
    },
    scan_directory: () =>
      [...disk.keys()].map((p) => ({
        name: p.slice(3),
        path: p,
        is_dir: false,
        children: [],
        format_id: "plaintext",
        preview: null,
      })),
  });
  return { disk, host };
}

beforeEach(() => {
  vi.useFakeTimers();
  resetFileEventsForTests();
  settings.set({ ...defaultConfig(), directories: [{ path: "/w", enabled_formats: null }] });
  currentFile.set(OPEN);
  currentContent.set(text("v1"));
  tree.set([]);
});
afterEach(() => {
  vi.useRealTimers();
  setTransport(null);
});

async function settle(...events: Parameters<typeof handleFileEvent>[0][]): Promise<void> {
  const done = Promise.all(events.map((e) => handleFileEvent(e)));
  await vi.runAllTimersAsync();
  await done;
}

describe("coalescing", () => {
  it("folds requests before and during a run into one run plus one follow-up", async () => {
    let runs = 0;
    let release!: () => void;
    const request = coalesced(async () => {
      runs++;
      if (runs === 1) await new Promise<void>((r) => (release = r));
    }, 10);
    const first = [request(), request(), request()];
    await vi.advanceTimersByTimeAsync(10);
    expect(runs).toBe(1);
    // Requests made while the first run is busy share one follow-up, which must still happen.
    const during = [request(), request()];
    release();
    await vi.runAllTimersAsync();
    await Promise.all([...first, ...during]);
    expect(runs).toBe(2);
  });

  it("settles its waiters when a run fails", async () => {
    const request = coalesced(() => Promise.reject(new Error("boom")), 5);
    const p = request();
    await vi.runAllTimersAsync();
    await expect(p).resolves.toBeUndefined();
  });
});

describe("file events", () => {
  it("a burst of a thousand created files costs one tree scan", async () => {
    const { host } = fakeDisk({ [OPEN]: "v1" });
    const events = Array.from({ length: 1000 }, (_, i) => ({
      kind: "Created" as const,
      path: `/w/copy/${i}.txt`,
    }));
    await settle(...events);
    expect(host.callsTo("scan_directory")).toHaveLength(1);
    expect(get(tree)).toHaveLength(1);
  });

  // Each row is what the watcher reports for one way an editor saves, and what the disk holds
  // while the events are handled.
  it.each([
    { save: "in place", events: [["Changed", OPEN]] },
    {
      save: "rename over",
      events: [
        ["Removed", OPEN],
        ["Created", OPEN],
      ],
    },
    { save: "rename over, reported as removal only", events: [["Removed", OPEN]] },
    {
      save: "delete and re-create",
      events: [
        ["Removed", OPEN],
        ["Created", OPEN],
        ["Changed", OPEN],
      ],
    },
  ] as const)("re-renders the open document after a save $save", async ({ events }) => {
    fakeDisk({ [OPEN]: "v2" });
    await settle(...events.map(([kind, path]) => ({ kind, path })));
    expect(get(currentFile)).toBe(OPEN);
    expect(get(currentContent)).toEqual(text("v2"));
  });

  it("a file missing for a moment is looked for again before the document is given up", async () => {
    const { disk } = fakeDisk({});
    const done = handleFileEvent({ kind: "Removed", path: OPEN });
    // The editor puts the new file in place before the re-check runs.
    disk.set(OPEN, "v3");
    await vi.runAllTimersAsync();
    await done;
    expect(get(currentContent)).toEqual(text("v3"));
  });

  it("returns to the library only when the file is really gone", async () => {
    const { host } = fakeDisk({});
    await settle({ kind: "Removed", path: OPEN });
    expect(get(currentFile)).toBeNull();
    expect(get(currentContent)).toBeNull();
    expect(host.callsTo("scan_directory")).toHaveLength(1);
  });

  it("leaves for the library when the document's folder is moved away as a whole", async () => {
    const { disk } = fakeDisk({ [OPEN]: "v1" });
    disk.delete(OPEN);
    // Only the folder is reported; a sibling folder whose name starts alike changes nothing.
    await settle({ kind: "Removed", path: "/wx" });
    expect(get(currentFile)).toBe(OPEN);
    await settle({ kind: "Removed", path: "/w" });
    expect(get(currentFile)).toBeNull();
    expect(get(currentContent)).toBeNull();
  });

  it("keeps the last render when the file exists but cannot be read right now", async () => {
    installFakeHost({
      open_file: () => {
        throw "Permission denied (os error 13)";
      },
      scan_directory: () => [],
    });
    await settle({ kind: "Removed", path: OPEN });
    expect(get(currentFile)).toBe(OPEN);
    expect(get(currentContent)).toEqual(text("v1"));
  });

  it("events for other files only touch the tree", async () => {
    const { host } = fakeDisk({ [OPEN]: "v2" });
    await settle({ kind: "Changed", path: "/w/b.txt" }, { kind: "Removed", path: "/w/b.txt" });
    expect(host.callsTo("open_file")).toHaveLength(0);
    expect(get(currentContent)).toEqual(text("v1"));
    expect(host.callsTo("scan_directory")).toHaveLength(1);
  });

  it.each([
    [GONE, true],
    ["Not a directory (os error 20)", true],
    ["Permission denied (os error 13)", false],
    ["invalid UTF-8 at byte 3", false],
  ])("counts %j as missing: %s", (message, missing) => {
    expect(isMissingFileError(message)).toBe(missing);
  });
});
