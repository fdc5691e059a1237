import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { get } from "svelte/store";
import type { ParsedContent, QuirenConfig, Sidecar } from "../src/commands/types";
import { setTransport } from "../src/commands/transport";
import {
  activeTheme,
  currentContent,
  currentFile,
  currentSidecar,
  settings,
} from "../src/stores/app";
import {
  currentView,
  loadConfig,
  loadSidecar,
  openDocument,
  OPEN_SUPERSEDED,
  resetViewStateForTests,
  tryOpenDocument,
  SETTINGS_STORAGE_KEY,
  updateConfig,
  updateView,
} from "../src/stores/actions";
import { defaultConfig } from "../src/stores/defaults";
import { toasts } from "../src/stores/toasts";
import { installFakeHost, installMemoryStorage } from "./fake-transport";

const text = (t: string): ParsedContent => ({
  format: "Plaintext",
  data: { text: t, line_count: 1, encoding: "UTF-8" },
});

beforeEach(() => {
  settings.set(defaultConfig());
  currentFile.set(null);
  currentContent.set(null);
  currentSidecar.set(null);
  activeTheme.set(null);
  resetViewStateForTests();
  installMemoryStorage();
});
afterEach(() => {
  vi.useRealTimers();
  setTransport(null);
});

describe("loadConfig", () => {
  it("fills fields an older stored record lacks and keeps fields it has no control for", async () => {
    const stored = defaultConfig() as any;
    delete stored.layout.bottom_bar_height;
    delete stored.layout.sheet_radius;
    delete stored.appearance.board_follows;
    stored.layout.island_position = "Left";
    stored.onboarded = true;
    stored.appearance.theme = "ember";
    stored.future_field = { kept: true };
    installFakeHost({ get_settings: () => stored });
    expect(await loadConfig()).toBe(true);
    const s = get(settings) as any;
    expect(s.layout.bottom_bar_height).toBe(36);
    expect(s.layout.sheet_radius).toBe(10);
    expect(s.appearance.board_follows).toBe("theme");
    expect(s.layout.island_position).toBe("Left");
    expect(s.future_field).toEqual({ kept: true });
    expect(get(activeTheme)?.id).toBe("ember");
  });

  it("uses the system-preferred theme before onboarding without writing it", async () => {
    const stored = {
      ...defaultConfig(),
      appearance: { ...defaultConfig().appearance, theme: "daylight" },
    };
    const host = installFakeHost({ get_settings: () => stored });
    await loadConfig();
    // No colour-scheme preference in the test environment: light, so Parchment.
    expect(get(settings).appearance.theme).toBe("parchment");
    expect(host.callsTo("update_settings")).toHaveLength(0);
  });

  it("falls back to the local-storage copy, then to the defaults, when the bridge throws", async () => {
    installFakeHost({});
    const saved = {
      ...defaultConfig(),
      onboarded: true,
      appearance: { ...defaultConfig().appearance, theme: "midnight", font_size: 22 },
    };
    localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(saved));
    expect(await loadConfig()).toBe(false);
    expect(get(settings).appearance.font_size).toBe(22);
    expect(get(activeTheme)?.id).toBe("midnight");

    localStorage.setItem(SETTINGS_STORAGE_KEY, "{not json");
    settings.set(defaultConfig());
    await loadConfig();
    expect(get(settings).appearance.font_size).toBe(18);
    expect(get(activeTheme)?.id).toBe("parchment");
  });

  it("keeps the defaults on an error result", async () => {
    installFakeHost({
      get_settings: () => {
        throw "Failed to read file: boom";
      },
    });
    expect(await loadConfig()).toBe(true);
    expect(get(settings).layout).toEqual(defaultConfig().layout);
  });
});

describe("updateConfig", () => {
  it("replaces top-level fields wholesale, sends the whole record and applies appearance", async () => {
    const host = installFakeHost({ update_settings: () => null });
    const appearance = { ...get(settings).appearance, theme: "ember" };
    await updateConfig({ appearance });
    const sent = host.callsTo("update_settings")[0]?.newConfig as QuirenConfig;
    expect(sent).toEqual({ ...defaultConfig(), appearance });
    expect(get(settings).appearance.theme).toBe("ember");
    expect(get(activeTheme)?.id).toBe("ember");

    await updateConfig({ onboarded: true });
    expect(get(settings).appearance.theme).toBe("ember");
    expect((host.callsTo("update_settings")[1]?.newConfig as QuirenConfig).onboarded).toBe(true);
  });

  it("keeps new values on an error result and stores locally only when the bridge throws", async () => {
    installFakeHost({
      update_settings: () => {
        throw "Failed to write config: disk full";
      },
    });
    await updateConfig({ onboarded: true });
    expect(get(settings).onboarded).toBe(true);
    expect(localStorage.getItem(SETTINGS_STORAGE_KEY)).toBeNull();

    installFakeHost({});
    await updateConfig({ directories: [{ path: "/d", enabled_formats: null }] });
    expect(JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY)!).directories).toEqual([
      { path: "/d", enabled_formats: null },
    ]);
  });
});

describe("openDocument", () => {
  it.each([
    ["a result", (slow: string) => text(slow)],
    [
      "an error result",
      () => {
        throw "Failed to read file: gone";
      },
    ],
  ])("never lets a slow earlier opening replace a later one (%s)", async (_, slowAnswer) => {
    let finishSlow: () => void = () => {};
    const slowGate = new Promise<void>((resolve) => (finishSlow = resolve));
    const host = installFakeHost({
      open_file: async (a) => {
        const path = String(a!.path);
        if (path === "/slow.md") {
          await slowGate;
          return slowAnswer(path);
        }
        return text(path);
      },
      record_file_open: () => null,
    });
    const slow = tryOpenDocument("/slow.md");
    expect(await tryOpenDocument("/fast.txt")).toBeNull();
    expect(get(currentFile)).toBe("/fast.txt");
    finishSlow();
    expect(await slow).toBe(OPEN_SUPERSEDED);
    expect(get(currentFile)).toBe("/fast.txt");
    expect(get(currentContent)).toEqual(text("/fast.txt"));
    expect(host.callsTo("record_file_open")).toEqual([{ path: "/fast.txt" }]);
  });

  it("tells the reader why a document came back as plain text", async () => {
    const note = "Shown as plain text: too slow";
    const slowMarkdown: ParsedContent = {
      format: "Plaintext",
      data: { text: "[a](b) *c", line_count: 1, encoding: "utf-8", note },
    };
    installFakeHost({
      open_file: (a) => (String(a!.path) === "/slow.md" ? slowMarkdown : text("plain")),
      record_file_open: () => null,
    });
    await openDocument("/plain.txt");
    expect(get(toasts)).toEqual([]);
    await openDocument("/slow.md");
    expect(get(currentContent)).toEqual(slowMarkdown);
    expect(get(toasts).map((t) => t.text)).toEqual([note]);
  });

  it("sets path and content together, then records the open", async () => {
    const host = installFakeHost({
      open_file: (a) => text(String(a!.path)),
      record_file_open: () => null,
    });
    expect(await openDocument("/a.txt")).toBe(true);
    expect(get(currentFile)).toBe("/a.txt");
    expect(get(currentContent)).toEqual(text("/a.txt"));
    expect(host.calls.map((c) => c.name)).toEqual(["get_sidecar", "open_file", "record_file_open"]);
  });

  it.each([
    [
      "an error result",
      () => {
        throw "Failed to read file: gone";
      },
    ],
    [
      "a bridge failure",
      () => {
        throw new Error("down");
      },
    ],
  ])("leaves the previous document in place on %s", async (_, failure) => {
    currentFile.set("/prev.txt");
    currentContent.set(text("prev"));
    const host = installFakeHost({ open_file: failure, record_file_open: () => null });
    expect(await openDocument("/b.txt")).toBe(false);
    expect(get(currentFile)).toBe("/prev.txt");
    expect(get(currentContent)).toEqual(text("prev"));
    expect(host.callsTo("record_file_open")).toHaveLength(0);
  });
});

describe("view state", () => {
  const stored: Sidecar = {
    version: 1,
    view: {
      scroll_position: 0.3,
      collapsed_keys: ["a"],
      column_widths: null,
      sort_column: 2,
      sort_direction: "Desc",
    },
    annotations: [{ id: "n1" }],
    cover: null,
  };

  it("loads a sidecar, or null on error, and exposes the default view without one", async () => {
    currentFile.set("/a.md");
    installFakeHost({ get_sidecar: () => stored });
    await loadSidecar("/a.md");
    expect(get(currentView).sort_column).toBe(2);

    installFakeHost({
      get_sidecar: () => {
        throw "Failed to read file: x";
      },
    });
    await loadSidecar("/a.md");
    expect(get(currentSidecar)).toBeNull();
    expect(get(currentView)).toEqual({
      scroll_position: 0,
      collapsed_keys: [],
      column_widths: null,
      sort_column: null,
      sort_direction: null,
    });
  });

  it("ignores a sidecar answer for a document that is no longer current", async () => {
    let release!: () => void;
    installFakeHost({
      get_sidecar: (a) =>
        a!.path === "/slow.md" ? new Promise((r) => (release = () => r(stored))) : null,
    });
    currentFile.set("/slow.md");
    const slow = loadSidecar("/slow.md");
    currentFile.set("/fast.md");
    await loadSidecar("/fast.md");
    release();
    await slow;
    expect(get(currentSidecar)).toBeNull();
  });

  it("merges at once and writes 500 ms after the last change, keeping other sidecar fields", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({ get_sidecar: () => stored, save_sidecar: () => null });
    currentFile.set("/a.md");
    await loadSidecar("/a.md");
    updateView({ scroll_position: 0.5 });
    vi.advanceTimersByTime(400);
    updateView({ sort_column: 0 });
    expect(get(currentView).scroll_position).toBe(0.5);
    expect(get(currentView).sort_column).toBe(0);
    vi.advanceTimersByTime(499);
    expect(host.callsTo("save_sidecar")).toHaveLength(0);
    vi.advanceTimersByTime(1);
    const writes = host.callsTo("save_sidecar");
    expect(writes).toHaveLength(1);
    expect(writes[0]).toEqual({
      path: "/a.md",
      sidecar: { ...stored, view: { ...stored.view!, scroll_position: 0.5, sort_column: 0 } },
    });
  });

  it("creates a fresh sidecar when the document has none", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({ get_sidecar: () => null, save_sidecar: () => null });
    currentFile.set("/new.csv");
    await loadSidecar("/new.csv");
    updateView({ sort_column: 1, sort_direction: "Asc" });
    vi.advanceTimersByTime(500);
    expect(host.callsTo("save_sidecar")[0]).toEqual({
      path: "/new.csv",
      sidecar: {
        version: 1,
        view: {
          scroll_position: 0,
          collapsed_keys: [],
          column_widths: null,
          sort_column: 1,
          sort_direction: "Asc",
        },
        annotations: [],
        cover: null,
      },
    });
  });

  it("sends a pending write to its own document after a switch, and reuses it on return", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({
      get_sidecar: (a) => (a!.path === "/a.md" ? stored : null),
      save_sidecar: () => null,
    });
    currentFile.set("/a.md");
    await loadSidecar("/a.md");
    updateView({ scroll_position: 0.9 });
    currentFile.set("/b.md");
    await loadSidecar("/b.md");
    updateView({ scroll_position: 0.1 });
    // Back to the first document before its write went out: the unsaved position wins over disk.
    currentFile.set("/a.md");
    await loadSidecar("/a.md");
    expect(get(currentView).scroll_position).toBe(0.9);
    vi.advanceTimersByTime(500);
    const writes = host
      .callsTo("save_sidecar")
      .map((w) => [w!.path, (w!.sidecar as Sidecar).view!.scroll_position]);
    expect(writes).toEqual(
      expect.arrayContaining([
        ["/a.md", 0.9],
        ["/b.md", 0.1],
      ]),
    );
    expect(writes).toHaveLength(2);
  });

  it("lays changes made before the sidecar arrived over the stored record instead of a blank one", async () => {
    vi.useFakeTimers();
    let release!: () => void;
    const host = installFakeHost({
      get_sidecar: () => new Promise((r) => (release = () => r(stored))),
      save_sidecar: () => null,
    });
    currentFile.set("/a.csv");
    const loading = loadSidecar("/a.csv");
    updateView({ sort_column: 5 });
    vi.advanceTimersByTime(1000);
    expect(host.callsTo("save_sidecar")).toHaveLength(0);
    release();
    await loading;
    expect(get(currentView).sort_column).toBe(5);
    vi.advanceTimersByTime(500);
    expect(host.callsTo("save_sidecar")).toEqual([
      { path: "/a.csv", sidecar: { ...stored, view: { ...stored.view!, sort_column: 5 } } },
    ]);
  });

  it("records the outgoing document's position into its own sidecar", async () => {
    vi.useFakeTimers();
    const host = installFakeHost({ get_sidecar: () => stored, save_sidecar: () => null });
    currentFile.set("/a.md");
    await loadSidecar("/a.md");
    currentFile.set("/b.md"); // its sidecar is not loaded yet
    updateView({ scroll_position: 0.42 }, "/a.md");
    vi.advanceTimersByTime(500);
    expect(host.callsTo("save_sidecar")).toEqual([
      { path: "/a.md", sidecar: { ...stored, view: { ...stored.view!, scroll_position: 0.42 } } },
    ]);
  });
});
