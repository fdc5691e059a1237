// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { get } from "svelte/store";
import { handleReadingKey, isTextField, jumpTarget } from "../src/find/reading-keys";
import { closeTopOverlay } from "../src/shell/keyboard";
import { currentContent, sidebarContext } from "../src/stores/app";
import { sheetElement } from "../src/stores/sheet";
import { findOpen } from "../src/stores/find";
import { exportMenuOpen, quickSelectorOpen, settingsOpen } from "../src/stores/layout";
import { openErrorKind } from "../src/stores/open-error";

let sheet: HTMLElement;
beforeEach(() => {
  sheet = document.createElement("main");
  sheet.tabIndex = 0;
  sheet.scrollBy = vi.fn() as unknown as typeof sheet.scrollBy;
  document.body.append(sheet);
  sheetElement.set(sheet);
});
afterEach(() => {
  sheet.remove();
  sheetElement.set(null);
  sidebarContext.set(null);
  currentContent.set(null);
});

function press(key: string, target: EventTarget = document.body, init: KeyboardEventInit = {}) {
  const e = new KeyboardEvent("keydown", { key, cancelable: true, bubbles: true, ...init });
  Object.defineProperty(e, "target", { value: target });
  return { handled: handleReadingKey(e), prevented: e.defaultPrevented };
}

describe("reading keys", () => {
  it("j and k scroll the sheet a line, but never while typing or with a modifier", () => {
    expect(press("j")).toEqual({ handled: true, prevented: true });
    expect(press("k")).toEqual({ handled: true, prevented: true });
    expect(sheet.scrollBy).toHaveBeenNthCalledWith(1, { top: 40, behavior: "auto" });
    expect(sheet.scrollBy).toHaveBeenNthCalledWith(2, { top: -40, behavior: "auto" });
    const input = document.createElement("input");
    expect(press("j", input).handled).toBe(false);
    expect(press("j", document.body, { ctrlKey: true }).handled).toBe(false);
    expect(sheet.scrollBy).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["input", true],
    ["textarea", true],
    ["select", true],
    ["button", false],
    ["div", false],
  ])("a %s counts as a text field: %s", (tag, expected) => {
    expect(isTextField(document.createElement(tag))).toBe(expected);
  });

  it("a checkbox is not a text field", () => {
    const box = document.createElement("input");
    box.type = "checkbox";
    expect(isTextField(box)).toBe(false);
  });

  it.each([
    [["a", "b", "c"], null, 1, "a"],
    [["a", "b", "c"], null, -1, null],
    [["a", "b", "c"], "a", 1, "b"],
    [["a", "b", "c"], "c", 1, null],
    [["a", "b", "c"], "b", -1, "a"],
    [[], null, 1, null],
  ])("in %j from %j a step of %i goes to %j", (ids, current, step, expected) => {
    expect(jumpTarget(ids, current, step as 1 | -1)).toBe(expected);
  });

  it("[ and ] jump between headings through the context panel, from the one in view", () => {
    const onSelect = vi.fn();
    currentContent.set({ format: "Markdown", data: {} } as never);
    sidebarContext.set({
      title: "Table of Contents",
      items: [
        { id: "a", label: "A" },
        { id: "b", label: "B" },
        { id: "c", label: "C" },
      ],
      activeId: "b",
      onSelect,
    });
    press("]");
    press("[");
    expect(onSelect.mock.calls).toEqual([["c"], ["a"]]);
  });

  it("without a heading in view the jumps follow each other (INI sections)", () => {
    const onSelect = vi.fn();
    currentContent.set({ format: "Ini", data: {} } as never);
    sidebarContext.set({
      title: "Sections",
      items: [
        { id: "x", label: "x" },
        { id: "y", label: "y" },
      ],
      activeId: null,
      onSelect,
    });
    press("]");
    press("]");
    press("]"); // already at the last: stays
    expect(onSelect.mock.calls).toEqual([["x"], ["y"]]);
  });

  it("a table's columns are no places to jump to: ] would sort", () => {
    const onSelect = vi.fn();
    currentContent.set({ format: "Csv", data: {} } as never);
    sidebarContext.set({
      title: "Columns",
      items: [{ id: "0", label: "a" }],
      activeId: null,
      onSelect,
    });
    expect(press("]").handled).toBe(false);
    expect(onSelect).not.toHaveBeenCalled();
  });
});

describe("Escape order", () => {
  it("closes the find bar first, then the export menu, the selector and the drawer", () => {
    for (const flag of [findOpen, exportMenuOpen, quickSelectorOpen, settingsOpen]) flag.set(true);
    const left = () =>
      [findOpen, exportMenuOpen, quickSelectorOpen, settingsOpen].map((f) => get(f));
    closeTopOverlay();
    expect(left()).toEqual([false, true, true, true]);
    closeTopOverlay();
    expect(left()).toEqual([false, false, true, true]);
    closeTopOverlay();
    closeTopOverlay();
    expect(closeTopOverlay()).toBe(false);
  });
});

describe("failed openings", () => {
  it.each([
    [
      "encoding error: UTF-8 decode failed: invalid utf-8 sequence of 1 bytes from index 2",
      "encoding",
    ],
    ["Failed to read file: No such file or directory (os error 2)", "missing"],
    ["Failed to read file: Permission denied (os error 13)", "denied"],
    ["Failed to read file: Is a directory (os error 21)", "directory"],
    ["unsupported format", "unsupported"],
    ["parse error: expected value at line 1 column 1", "parse"],
    ["Failed to read file: Input/output error (os error 5)", "other"],
  ])("%j is told as %s", (message, kind) => {
    expect(openErrorKind(message)).toBe(kind);
  });
});
