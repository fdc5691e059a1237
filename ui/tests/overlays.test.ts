import { beforeEach, describe, expect, it } from "vitest";
import { get } from "svelte/store";
import {
  exportMenuOpen,
  quickSelectorOpen,
  settingsOpen,
  toggleSettings,
} from "../src/stores/layout";
import { closeTopOverlay } from "../src/shell/keyboard";

beforeEach(() => {
  for (const flag of [exportMenuOpen, quickSelectorOpen, settingsOpen]) flag.set(false);
});

describe("overlays", () => {
  it("opening the settings drawer closes the quick theme selector; closing it leaves the selector alone", () => {
    quickSelectorOpen.set(true);
    toggleSettings();
    expect([get(settingsOpen), get(quickSelectorOpen)]).toEqual([true, false]);
    quickSelectorOpen.set(true);
    toggleSettings();
    expect([get(settingsOpen), get(quickSelectorOpen)]).toEqual([false, true]);
  });

  it("Escape closes one overlay per press: export menu, then selector, then drawer", () => {
    exportMenuOpen.set(true);
    quickSelectorOpen.set(true);
    settingsOpen.set(true);
    const open = () => [get(exportMenuOpen), get(quickSelectorOpen), get(settingsOpen)];
    expect(closeTopOverlay()).toBe(true);
    expect(open()).toEqual([false, true, true]);
    closeTopOverlay();
    expect(open()).toEqual([false, false, true]);
    closeTopOverlay();
    expect(open()).toEqual([false, false, false]);
    expect(closeTopOverlay()).toBe(false);
  });
});
