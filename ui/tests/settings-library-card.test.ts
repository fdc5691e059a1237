// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { flushSync, mount, tick, unmount } from "svelte";
import { get } from "svelte/store";
import { setTransport } from "../src/commands/transport";
import { settings, tree } from "../src/stores/app";
import { defaultConfig } from "../src/stores/defaults";
import { BUILTIN_FORMATS } from "../src/settings/formats";
import LibraryCard from "../src/settings/LibraryCard.svelte";
import { homeDir } from "../src/stores/home";
import { installFakeHost } from "./fake-transport";

// jsdom has no Web Animations; transitions only need to finish.
(Element.prototype as any).animate ??= function () {
  const animation: any = {
    onfinish: null,
    cancel() {},
    play() {},
    pause() {},
    currentTime: 0,
    effect: null,
  };
  setTimeout(() => animation.onfinish?.(), 0);
  return animation;
};

let card: ReturnType<typeof mount> | null = null;
beforeEach(() => {
  homeDir.set("/Users/ann");
  settings.set({
    ...defaultConfig(),
    defaults: { enabled_formats: ["markdown", "csv"] },
    directories: [
      { path: "/Users/ann/notes", enabled_formats: null },
      { path: "/data/sheets", enabled_formats: null },
    ],
  });
});
afterEach(() => {
  if (card) unmount(card);
  card = null;
  document.body.innerHTML = "";
  setTransport(null);
});

const settle = async () => {
  for (let i = 0; i < 4; i++) {
    await tick();
    await new Promise((r) => setTimeout(r, 5));
    flushSync();
  }
};
const buttons = (title: string) => [
  ...document.querySelectorAll<HTMLButtonElement>(`button[title="${title}"]`),
];
const chips = () => [...document.querySelectorAll<HTMLButtonElement>(".toggle-chip")];

describe("library card", () => {
  it("opens one folder's overrides at a time and stores a toggled format for that folder only", async () => {
    const host = installFakeHost({
      list_formats: () => BUILTIN_FORMATS.slice(1, 3),
      update_settings: () => null,
      scan_directory: () => [],
    });
    card = mount(LibraryCard, { target: document.body });
    await settle();
    expect([...document.querySelectorAll(".path")].map((e) => e.textContent)).toEqual([
      "~/notes",
      "/data/sheets",
    ]);
    buttons("Format overrides")[0].click();
    await settle();
    buttons("Format overrides")[1].click();
    await settle();
    // Two global chips plus the one open chip row of the second folder.
    expect(chips()).toHaveLength(4);
    const csv = chips().find((c) => c.textContent?.trim() === "CSV")!;
    expect(csv.getAttribute("aria-checked")).toBe("true");
    csv.click();
    await settle();
    expect(get(settings).directories).toEqual([
      { path: "/Users/ann/notes", enabled_formats: null },
      { path: "/data/sheets", enabled_formats: ["markdown"] },
    ]);
    expect(host.callsTo("scan_directory").length).toBeGreaterThan(0);
    expect(get(tree)).toHaveLength(2);
  });
});
