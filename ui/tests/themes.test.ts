// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { get } from "svelte/store";
import { activeTheme, allThemes } from "../src/stores/app";
import { BUILTIN_THEMES } from "../src/themes/builtin";
import type { Theme } from "../src/commands/types";
import { THEME_TOKENS } from "../src/themes/types";
import {
  draftFrom,
  exportThemeJson,
  preferredTheme,
  themeFromJson,
  themeToJson,
  toggleQuickSelectorMember,
  tokenLabel,
  pickerValue,
} from "../src/themes/themes";
import { boardOpacity } from "../src/themes/appearance";
import { applyAppearance, applyTheme } from "../src/stores/appearance";
import { activeThemeJson, deleteTheme, saveTheme } from "../src/stores/themes";
import { defaultConfig } from "../src/stores/defaults";
import {
  customThemesSaved,
  loadCustomThemes,
  resetCustomThemesForTests,
  THEMES_STORAGE_KEY,
} from "../src/stores/custom-themes";
import { setTransport } from "../src/commands/transport";
import { installFakeHost } from "./fake-transport";

const css = (name: string) => document.documentElement.style.getPropertyValue(name);
const custom = (
  id: string,
  mode: "dark" | "light" = "dark",
  colors: Record<string, string> = { accent: "#123456" },
): Theme => ({
  id,
  name: id,
  mode,
  builtin: false,
  colors,
});

beforeEach(() => {
  resetCustomThemesForTests();
  allThemes.set(BUILTIN_THEMES.map((t) => ({ ...t, colors: { ...t.colors } })));
  activeTheme.set(null);
  document.documentElement.removeAttribute("style");
  localStorage.clear();
});

describe("built-in themes", () => {
  it("come in list order, each with all twenty tokens", () => {
    expect(BUILTIN_THEMES.map((t) => `${t.id}:${t.mode}`)).toEqual([
      "midnight:dark",
      "ember:dark",
      "parchment:light",
      "daylight:light",
    ]);
    for (const theme of BUILTIN_THEMES)
      expect(Object.keys(theme.colors).sort()).toEqual([...THEME_TOKENS].sort());
    expect(BUILTIN_THEMES[2].colors["chrome-text-muted"]).toBe("rgba(60, 50, 40, 0.8)");
    expect(BUILTIN_THEMES[3].colors["island-bg"]).toBe("rgba(238, 241, 245, 0.9)");
  });
});

describe("applyTheme", () => {
  it("sets every token, the active theme and data-theme; unknown ids change nothing", () => {
    expect(applyTheme("ember")).toBe(true);
    expect(css("--content-bg")).toBe("#1a1714");
    expect(css("--board-text")).toBe("rgba(224, 213, 200, 0.58)");
    expect(document.documentElement.getAttribute("data-theme")).toBe("ember");
    expect(get(activeTheme)?.id).toBe("ember");

    expect(applyTheme("nope")).toBe(false);
    expect(get(activeTheme)?.id).toBe("ember");
    expect(css("--content-bg")).toBe("#1a1714");
  });

  it("leaves tokens a partial theme lacks at the previous values", () => {
    applyTheme("daylight");
    saveTheme(custom("partial", "dark", { accent: "#ff0000" }));
    applyTheme("partial");
    expect(css("--accent")).toBe("#ff0000");
    expect(css("--content-bg")).toBe("#ffffff");
  });
});

describe("preferredTheme", () => {
  it.each([
    [true, undefined, "midnight"],
    [false, undefined, "parchment"],
    [true, [custom("only-light", "light")], "ember"],
    [false, [custom("only-dark", "dark")], "parchment"],
    [true, [custom("mine", "dark"), ...BUILTIN_THEMES], "mine"],
  ])("dark=%s", (dark, themes, expected) => {
    expect(preferredTheme(themes ?? [...BUILTIN_THEMES], dark)).toBe(expected);
  });
});

describe("saving and deleting themes", () => {
  it("never overwrites a built-in, replaces a custom theme by id, and deletes only custom ones", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(saveTheme({ ...custom("midnight"), name: "Hijack" })).toBe(false);
    expect(warn).toHaveBeenCalledWith("Cannot overwrite built-in theme: midnight");
    expect(get(allThemes)[0].name).toBe("Midnight");

    const first = draftFrom(BUILTIN_THEMES[2]);
    expect(first).toMatchObject({
      id: "parchment-custom",
      name: "Parchment (Custom)",
      builtin: false,
    });
    saveTheme(first);
    saveTheme({ ...draftFrom(BUILTIN_THEMES[2]), name: "Second" });
    const parchmentCopies = get(allThemes).filter((t) => t.id === "parchment-custom");
    expect(parchmentCopies.map((t) => t.name)).toEqual(["Second"]);
    expect(get(allThemes)).toHaveLength(5);

    expect(deleteTheme("parchment")).toBe(false);
    expect(deleteTheme("unknown")).toBe(false);
    expect(deleteTheme("parchment-custom")).toBe(true);
    expect(get(allThemes)).toHaveLength(4);
    warn.mockRestore();
  });
});

describe("theme JSON", () => {
  it("round-trips a theme and forces imported themes to custom", () => {
    const json = themeToJson(BUILTIN_THEMES[0]);
    expect(json).toContain('\n  "id": "midnight"');
    const back = themeFromJson(json)!;
    expect(back).toEqual({ ...BUILTIN_THEMES[0], builtin: false });
  });

  it.each([
    ["not json", "{oops"],
    ["no colors", '{"id":"a","name":"A","mode":"dark"}'],
    ["empty id", '{"id":"","name":"A","colors":{"accent":"#fff"}}'],
    ["no name", '{"id":"a","colors":{"accent":"#fff"}}'],
    ["colors not a map", '{"id":"a","name":"A","colors":["#fff"]}'],
    ["an array", "[]"],
  ])("refuses %s", (_, text) => {
    expect(themeFromJson(text)).toBeNull();
  });

  it("sends export only the active theme's colour map, verbatim", () => {
    expect(exportThemeJson(null)).toBeNull();
    applyTheme("parchment");
    expect(JSON.parse(activeThemeJson()!)).toEqual(BUILTIN_THEMES[2].colors);
  });
});

describe("quick selector membership", () => {
  const ids = BUILTIN_THEMES.map((t) => t.id);
  it.each([
    [
      "empty list: toggling one off stores all the others",
      [],
      "ember",
      ["midnight", "parchment", "daylight"],
    ],
    ["removes a member", ["midnight", "ember"], "midnight", ["ember"]],
    ["appends a non-member", ["midnight"], "daylight", ["midnight", "daylight"]],
    ["refuses to remove the last member", ["ember"], "ember", null],
  ])("%s", (_, members, id, expected) => {
    expect(
      toggleQuickSelectorMember(id as string, members as string[], [...BUILTIN_THEMES]),
    ).toEqual(expected);
  });
  it("labels tokens for the editor", () => {
    expect(tokenLabel("content-code-bg")).toBe("Content Code Bg");
    expect(ids).toHaveLength(4);
  });
});

describe("applyAppearance", () => {
  const appearance = () => ({ ...defaultConfig().appearance });

  it("sets size, font stack and board opacity; vibrancy off makes the board opaque", () => {
    applyAppearance({ ...appearance(), font: "mono", font_size: 21, board_opacity: 0.5 });
    expect(css("--font-size")).toBe("21px");
    expect(css("--active-font")).toBe("var(--font-mono)");
    expect(css("--board-opacity")).toBe("0.5");
    applyAppearance({ ...appearance(), font: "fancy", vibrancy: false, board_opacity: 0.5 });
    expect(css("--active-font")).toBe("var(--font-serif)");
    expect(css("--board-opacity")).toBe("1");
    expect(boardOpacity({ vibrancy: true, board_opacity: undefined as unknown as number })).toBe(
      0.8,
    );
  });

  it("follows the system scheme for the board while board_follows is system", () => {
    const listeners = new Set<(e: { matches: boolean }) => void>();
    let dark = true;
    window.matchMedia = ((query: string) => ({
      media: query,
      get matches() {
        return dark;
      },
      addEventListener: (_: string, l: any) => listeners.add(l),
      removeEventListener: (_: string, l: any) => listeners.delete(l),
    })) as any;
    applyAppearance({ ...appearance(), board_follows: "system" });
    expect(css("--board-bg")).toBe("#1a1a1a");
    expect(css("--board-text")).toBe("#cccccc");
    dark = false;
    listeners.forEach((l) => l({ matches: false }));
    expect(css("--board-bg")).toBe("#f0f0f0");
    expect(css("--board-text")).toBe("#333333");

    applyAppearance({ ...appearance(), board_follows: "theme" });
    expect(listeners.size).toBe(0);
    expect(css("--board-bg")).toBe(BUILTIN_THEMES[2].colors["board-bg"]);
  });
});

describe("custom theme persistence", () => {
  const ids = () => get(allThemes).map((t) => t.id);
  const idsOf = (args: Record<string, unknown> | undefined) =>
    (args!.themes as Theme[]).map((t) => t.id);

  it("without a back end, keeps custom themes in local storage after the built-ins", async () => {
    setTransport(null);
    localStorage.setItem(
      THEMES_STORAGE_KEY,
      JSON.stringify([
        custom("mine"),
        { id: "midnight", name: "Fake", colors: { accent: "#000" } },
        { junk: true },
      ]),
    );
    await loadCustomThemes();
    expect(ids()).toEqual(["midnight", "ember", "parchment", "daylight", "mine"]);
    expect(get(allThemes)[0].name).toBe("Midnight");
    saveTheme(custom("another"));
    await customThemesSaved();
    expect(JSON.parse(localStorage.getItem(THEMES_STORAGE_KEY)!).map((t: Theme) => t.id)).toEqual([
      "mine",
      "another",
    ]);
  });

  it("reads and writes the back end's list, moving themes found in local storage over once", async () => {
    localStorage.setItem(
      THEMES_STORAGE_KEY,
      JSON.stringify([custom("old"), custom("kept", "light")]),
    );
    const host = installFakeHost({
      get_custom_themes: () => [
        custom("kept", "dark", { accent: "#abcdef" }),
        { id: "", colors: {} },
      ],
      save_custom_themes: () => null,
    });
    await loadCustomThemes();
    // The back end's copy of a theme wins over the local one with the same id.
    expect(ids()).toEqual(["midnight", "ember", "parchment", "daylight", "kept", "old"]);
    expect(get(allThemes)[4].colors.accent).toBe("#abcdef");
    expect(host.callsTo("save_custom_themes").map(idsOf)).toEqual([["kept", "old"]]);
    expect(localStorage.getItem(THEMES_STORAGE_KEY)).toBeNull();

    saveTheme(custom("new"));
    deleteTheme("old");
    await customThemesSaved();
    expect(host.callsTo("save_custom_themes").map(idsOf).at(-1)).toEqual(["kept", "new"]);
    expect(localStorage.getItem(THEMES_STORAGE_KEY)).toBeNull();
    setTransport(null);
  });

  it("writes one list at a time, the newest last, however the replies settle", async () => {
    const releases: (() => void)[] = [];
    const host = installFakeHost({
      get_custom_themes: () => [],
      save_custom_themes: () => new Promise<null>((resolve) => releases.push(() => resolve(null))),
    });
    await loadCustomThemes();
    saveTheme(custom("a"));
    saveTheme(custom("b"));
    saveTheme(custom("c"));
    await vi.waitFor(() => expect(releases).toHaveLength(1));
    releases[0]();
    await vi.waitFor(() => expect(releases).toHaveLength(2));
    releases[1]();
    await customThemesSaved();
    expect(host.callsTo("save_custom_themes").map(idsOf)).toEqual([["a"], ["a", "b", "c"]]);
    setTransport(null);
  });

  it("keeps a list it could not read: no later change overwrites it", async () => {
    localStorage.setItem(THEMES_STORAGE_KEY, JSON.stringify([custom("local")]));
    const host = installFakeHost({
      get_custom_themes: () => {
        throw "poisoned lock: another task failed inside";
      },
      save_custom_themes: () => null,
    });
    await loadCustomThemes();
    expect(ids()).toContain("local");
    saveTheme(custom("x"));
    await customThemesSaved();
    expect(host.callsTo("save_custom_themes")).toEqual([]);
    expect(localStorage.getItem(THEMES_STORAGE_KEY)).not.toBeNull();
    setTransport(null);
  });

  it("falls back to local storage when the back end stops answering", async () => {
    const host = installFakeHost({ get_custom_themes: () => [] });
    await loadCustomThemes();
    saveTheme(custom("late"));
    await customThemesSaved();
    expect(host.callsTo("save_custom_themes")).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(THEMES_STORAGE_KEY)!).map((t: Theme) => t.id)).toEqual([
      "late",
    ]);
    setTransport(null);
  });
});

describe("colour picker values", () => {
  it.each([
    ["#abc", "#aabbcc"],
    ["#ABCD", "#aabbcc"],
    ["#1A2b3C", "#1a2b3c"],
    ["#11223380", "#112233"],
    ["#12345", "#000000"],
  ])("%s", (hex, expected) => expect(pickerValue(hex)).toBe(expected));
});
