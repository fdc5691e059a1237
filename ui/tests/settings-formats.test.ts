import { afterEach, describe, expect, it } from "vitest";
import type { QuirenConfig } from "../src/commands/types";
import { setTransport, type Transport } from "../src/commands/transport";
import { defaultConfig } from "../src/stores/defaults";
import {
  BUILTIN_FORMATS,
  formatEnabled,
  loadKnownFormats,
  toggleDirectoryFormat,
  toggleGlobalFormat,
} from "../src/settings/formats";
import { exportName, printableHtml } from "../src/settings/export";
import { animateWindowSize, easeInOutCubic } from "../src/onboarding/window-size";
import { pathsFromUriList, withFolders } from "../src/stores/drops";
import { installFakeHost } from "./fake-transport";

afterEach(() => setTransport(null));

function config(global: string[], dirs: [string, string[] | null][]): QuirenConfig {
  return {
    ...defaultConfig(),
    defaults: { enabled_formats: global },
    directories: dirs.map(([path, enabled_formats]) => ({ path, enabled_formats })),
  };
}

describe("format filters", () => {
  it("turning a format off in a folder without overrides stores the global list minus it", () => {
    const c = config(
      ["markdown", "csv", "json"],
      [
        ["/a", null],
        ["/b", null],
      ],
    );
    expect(toggleDirectoryFormat(c, "/a", "csv")).toEqual([
      { path: "/a", enabled_formats: ["markdown", "json"] },
      { path: "/b", enabled_formats: null },
    ]);
    // The global list itself is untouched.
    expect(c.defaults.enabled_formats).toEqual(["markdown", "csv", "json"]);
  });

  it.each([
    [["markdown"], "yaml", ["markdown", "yaml"]],
    [["markdown", "yaml"], "markdown", ["yaml"]],
    [["markdown"], "markdown", []], // the last one off leaves an empty list
  ])("global %j toggling %s gives %j", (global, id, expected) => {
    expect(toggleGlobalFormat(config(global, []), id).enabled_formats).toEqual(expected);
  });

  it("a folder's own list wins over the global one", () => {
    const c = config(
      ["markdown"],
      [
        ["/a", ["csv"]],
        ["/b", null],
      ],
    );
    expect([
      formatEnabled(c, c.directories[0], "markdown"),
      formatEnabled(c, c.directories[0], "csv"),
    ]).toEqual([false, true]);
    expect([
      formatEnabled(c, c.directories[1], "markdown"),
      formatEnabled(c, c.directories[1], "csv"),
    ]).toEqual([true, false]);
  });

  it("known formats: the back end's list, none on an error, the built-in list without a back end", async () => {
    installFakeHost({ list_formats: () => [BUILTIN_FORMATS[0]] });
    expect((await loadKnownFormats()).map((f) => f.id)).toEqual(["plaintext"]);
    installFakeHost({
      list_formats: () => {
        throw "busy";
      },
    });
    expect(await loadKnownFormats()).toEqual([]);
    setTransport(null);
    expect((await loadKnownFormats()).map((f) => f.id)).toEqual([
      "plaintext",
      "markdown",
      "csv",
      "json",
      "yaml",
      "fountain",
      "ini",
      "code",
    ]);
  });
});

describe("export", () => {
  it.each([
    ["/w/notes.md", "notes.html"],
    ["/w/archive.tar.gz", "archive.tar.html"],
    ["", "export.html"],
    ["/w/.profile", "export.html"],
  ])("%j exports as %j", (path, name) => {
    expect(exportName(path)).toBe(name);
  });

  it("printed pages carry a policy that blocks scripts, inside the head when there is one", () => {
    const policy = `script-src 'none'`;
    const withHead = printableHtml(
      "<html><head><title>x</title></head><body><script>alert(1)</script></body></html>",
    );
    expect(withHead.indexOf(policy)).toBeGreaterThan(withHead.indexOf("<head>"));
    expect(withHead.indexOf(policy)).toBeLessThan(withHead.indexOf("<script>"));
    expect(
      printableHtml("<p>hi</p>").startsWith('<meta http-equiv="Content-Security-Policy"'),
    ).toBe(true);
  });
});

describe("window size animation", () => {
  function fakeWindow(width: number, height: number) {
    const sizes: [number, number][] = [];
    let centred = 0;
    const shell = {
      innerSize: async () => ({ width, height }),
      scaleFactor: async () => 2,
      setSize: async (w: number, h: number) => void sizes.push([w, h]),
      center: async () => void centred++,
    } as unknown as Transport["shell"];
    setTransport({
      kind: "desktop",
      invoke: async () => null,
      listen: async () => () => {},
      shell,
    });
    let clock = 0;
    const frames = {
      now: () => clock,
      next: (cb: () => void) => void queueMicrotask(() => ((clock += 100), cb())),
    };
    return { sizes, centred: () => centred, frames };
  }

  it("eases from the current size to the target and centres the window at the end", async () => {
    const w = fakeWindow(600, 400);
    await animateWindowSize(1200, 800, 500, w.frames);
    expect(w.sizes[w.sizes.length - 1]).toEqual([1200, 800]);
    expect(w.sizes.length).toBe(5);
    // Monotonic growth along the ease.
    for (let i = 1; i < w.sizes.length; i++)
      expect(w.sizes[i][0]).toBeGreaterThanOrEqual(w.sizes[i - 1][0]);
    expect(w.sizes[0]).toEqual([
      Math.round(600 + 600 * easeInOutCubic(0.2)),
      Math.round(400 + 400 * easeInOutCubic(0.2)),
    ]);
    expect(w.centred()).toBe(1);
  });

  it("leaves a window already within 5 px of the target alone", async () => {
    const w = fakeWindow(1196, 804);
    await animateWindowSize(1200, 800, 500, w.frames);
    expect(w.sizes).toEqual([]);
    expect(w.centred()).toBe(0);
  });
});

describe("onboarding folder choice", () => {
  it.each([
    ["file:///home/ann/My%20Notes/\r\nfile:///home/ann/b", ["/home/ann/My Notes", "/home/ann/b"]],
    ["# comment\nhttps://example.com/x\nfile://otherhost/share\nfile:///ok", ["/ok"]],
    ["file:///bad%E0%A4%A", []],
    ["", []],
  ])("uri list %j gives %j", (list, paths) => {
    expect(pathsFromUriList(list)).toEqual(paths);
  });

  it("a folder chosen twice keeps one pill in first-choice order", () => {
    expect(withFolders(["/a"], ["/b", "/a", "/b", "/c"])).toEqual(["/a", "/b", "/c"]);
  });
});
