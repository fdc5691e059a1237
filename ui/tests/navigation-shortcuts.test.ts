// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { get } from "svelte/store";
import { settings } from "../src/stores/app";
import { exportMenuOpen, quickSelectorOpen, settingsOpen } from "../src/stores/layout";
import { defaultConfig } from "../src/stores/defaults";
import { matchShortcut, nextCycleTheme, type Shortcut } from "../src/shell/shortcuts";
import { installKeyboard } from "../src/shell/keyboard";
import { awayAfterResize, sidebarsAway } from "../src/shell/sidebars";
import { installFakeHost, type FakeHost } from "./fake-transport";

const noop = () => {};
const entry = (key: string, command = true, shift = false): Shortcut => ({
  key,
  command,
  shift,
  action: noop,
});

function press(
  key: string,
  mods: { ctrl?: boolean; meta?: boolean; shift?: boolean; alt?: boolean; code?: string } = {},
) {
  const e = new KeyboardEvent("keydown", {
    key,
    code: mods.code ?? "",
    ctrlKey: !!mods.ctrl,
    metaKey: !!mods.meta,
    shiftKey: !!mods.shift,
    altKey: !!mods.alt,
    cancelable: true,
  });
  window.dispatchEvent(e);
  return e;
}

describe("shortcut matching", () => {
  const table = [
    entry("\\"),
    entry("\\", true, true),
    entry("k"),
    entry("t", true, true),
    entry("x", false),
  ];
  it.each([
    [
      "Ctrl+\\",
      { key: "\\", code: "Backslash", ctrlKey: true, metaKey: false, shiftKey: false },
      0,
    ],
    [
      "Meta+\\ counts as the command key",
      { key: "\\", code: "Backslash", ctrlKey: false, metaKey: true, shiftKey: false },
      0,
    ],
    [
      "Ctrl+Shift+backslash is matched by key even when Shift makes it |",
      { key: "|", code: "Backslash", ctrlKey: true, metaKey: false, shiftKey: true },
      1,
    ],
    [
      "upper-case K from Caps Lock still matches",
      { key: "K", code: "KeyK", ctrlKey: true, metaKey: false, shiftKey: false },
      2,
    ],
    [
      "Ctrl+Shift+K matches nothing",
      { key: "K", code: "KeyK", ctrlKey: true, metaKey: false, shiftKey: true },
      -1,
    ],
    [
      "Ctrl+T without Shift matches nothing",
      { key: "t", code: "KeyT", ctrlKey: true, metaKey: false, shiftKey: false },
      -1,
    ],
    ["Ctrl+Shift+T", { key: "T", code: "KeyT", ctrlKey: true, metaKey: false, shiftKey: true }, 3],
    [
      "plain k is typing, not a shortcut",
      { key: "k", code: "KeyK", ctrlKey: false, metaKey: false, shiftKey: false },
      -1,
    ],
    [
      "an entry without the command flag wants no Ctrl",
      { key: "x", code: "KeyX", ctrlKey: true, metaKey: false, shiftKey: false },
      -1,
    ],
    [
      "an entry without the command flag matches the bare key",
      { key: "x", code: "KeyX", ctrlKey: false, metaKey: false, shiftKey: false },
      4,
    ],
  ])("%s", (_name, event, expected) => {
    const found = matchShortcut(event, table);
    expect(found === null ? -1 : table.indexOf(found)).toBe(expected);
  });

  it("the first matching entry wins", () => {
    const first = entry("k");
    expect(
      matchShortcut({ key: "k", code: "KeyK", ctrlKey: true, metaKey: false, shiftKey: false }, [
        first,
        entry("k"),
      ]),
    ).toBe(first);
  });

  it("cycles the four built-in themes and falls back to midnight from any other", () => {
    expect(["midnight", "ember", "parchment", "daylight", "my-theme"].map(nextCycleTheme)).toEqual([
      "ember",
      "parchment",
      "daylight",
      "midnight",
      "midnight",
    ]);
  });
});

describe("the installed keyboard", () => {
  let host: FakeHost;
  let remove: () => void;

  beforeEach(() => {
    host = installFakeHost({ update_settings: () => null, set_vibrancy: () => null });
    settings.set(defaultConfig());
    for (const flag of [exportMenuOpen, quickSelectorOpen, settingsOpen]) flag.set(false);
    remove = installKeyboard();
  });
  afterEach(() => remove());

  it("toggles the sidebars, with Shift on the backslash key for the right one", () => {
    const before = get(settings).layout;
    expect(press("\\", { ctrl: true, code: "Backslash" }).defaultPrevented).toBe(true);
    expect(get(settings).layout.left_sidebar_visible).toBe(!before.left_sidebar_visible);
    press("|", { meta: true, shift: true, code: "Backslash" });
    expect(get(settings).layout.right_sidebar_visible).toBe(!before.right_sidebar_visible);
    expect(get(settings).layout.left_sidebar_visible).toBe(!before.left_sidebar_visible);
  });

  it("brings back a sidebar a narrow window put away, leaving the settings and the other side as they are", () => {
    settings.update((c) => ({
      ...c,
      layout: { ...c.layout, left_sidebar_visible: true, right_sidebar_visible: true },
    }));
    sidebarsAway.set({ left: true, right: true });
    press("\\", { ctrl: true, code: "Backslash" });
    expect(get(sidebarsAway)).toEqual({ left: false, right: true });
    expect(get(settings).layout.left_sidebar_visible).toBe(true);
    expect(get(settings).layout.right_sidebar_visible).toBe(true);
    sidebarsAway.set({ left: false, right: false });
  });

  it.each([
    [31, "=", 32],
    [32, "=", 32],
    [13, "-", 12],
    [12, "-", 12],
  ])("font size %i with Ctrl+%s becomes %i and is stored", (start, key, expected) => {
    settings.update((c) => ({ ...c, appearance: { ...c.appearance, font_size: start } }));
    press(key, { ctrl: true });
    expect(get(settings).appearance.font_size).toBe(expected);
    expect(host.callsTo("update_settings")).toHaveLength(1);
    expect(JSON.stringify(host.callsTo("update_settings")[0])).toContain(`"font_size":${expected}`);
  });

  it("Ctrl+Shift+T moves from a custom theme to midnight; Ctrl+T and Alt do not change the theme", () => {
    settings.update((c) => ({ ...c, appearance: { ...c.appearance, theme: "custom-1" } }));
    const plain = press("t", { ctrl: true });
    expect(plain.defaultPrevented).toBe(false);
    expect(get(settings).appearance.theme).toBe("custom-1");
    press("T", { ctrl: true, shift: true, alt: true });
    expect(get(settings).appearance.theme).toBe("midnight");
    expect(host.callsTo("update_settings")).toHaveLength(1);
  });

  it("Ctrl+K puts the focus into the search field", () => {
    const input = document.createElement("input");
    input.className = "spotlight-input";
    document.body.append(input);
    press("k", { ctrl: true });
    expect(document.activeElement).toBe(input);
    input.remove();
  });

  it("Escape closes one overlay per press: the selector before the drawer, the export menu first", () => {
    settingsOpen.set(true);
    quickSelectorOpen.set(true);
    exportMenuOpen.set(true);
    const open = () => [get(exportMenuOpen), get(quickSelectorOpen), get(settingsOpen)];
    expect(press("Escape").defaultPrevented).toBe(true);
    expect(open()).toEqual([false, true, true]);
    press("Escape");
    expect(open()).toEqual([false, false, true]);
    press("Escape");
    expect(open()).toEqual([false, false, false]);
    expect(press("Escape").defaultPrevented).toBe(false);
  });

  it("tearing down removes the listeners and the table", () => {
    remove();
    settingsOpen.set(true);
    press("\\", { ctrl: true, code: "Backslash" });
    press("Escape");
    expect(get(settingsOpen)).toBe(true);
    expect(host.callsTo("update_settings")).toHaveLength(0);
    remove = installKeyboard();
  });
});

describe("sidebars put away by a narrow window", () => {
  const none = { left: false, right: false };
  const both = { left: true, right: true };
  // Docked sidebars of 240 and 280 px need 240 + 280 + 600 = 1120 px.
  it.each([
    ["starting narrow puts the open ones away", Infinity, 900, 240, 280, none, both],
    [
      "starting narrow with one open puts that one away",
      Infinity,
      700,
      null,
      280,
      none,
      { left: false, right: true },
    ],
    ["starting wide changes nothing", Infinity, 1400, 240, 280, none, none],
    ["narrowing past the measure puts them away", 1400, 1000, 240, 280, none, both],
    [
      "resizing while already too narrow (floating by choice) keeps them",
      900,
      880,
      240,
      280,
      none,
      none,
    ],
    ["widening enough brings them back", 900, 1200, 240, 280, both, none],
    ["widening too little keeps them away", 900, 1000, 240, 280, both, both],
    [
      "one brought back by hand stays out",
      900,
      905,
      240,
      280,
      { left: false, right: true },
      { left: false, right: true },
    ],
    ["nothing open, nothing to put away", 1400, 700, null, null, none, none],
  ])("%s", (_, from, to, left, right, away, expected) => {
    expect(awayAfterResize({ from, to, left, right, away })).toEqual(expected);
  });
});
