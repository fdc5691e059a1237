// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/svelte";
import { get } from "svelte/store";
import { tick } from "svelte";
import SpotlightBar from "../src/shell/SpotlightBar.svelte";
import { currentFile, tree } from "../src/stores/app";
import { searchQuery, settingsOpen } from "../src/stores/layout";
import { installKeyboard } from "../src/shell/keyboard";
import type { TreeNode } from "../src/commands/types";
import { installFakeHost, type FakeHost } from "./fake-transport";

const file = (name: string): TreeNode => ({
  name,
  path: `/w/${name}`,
  is_dir: false,
  children: [],
  format_id: "markdown",
  preview: null,
});
const names = (c: HTMLElement) =>
  [...c.querySelectorAll(".spotlight-result .result-name")].map((e) => e.textContent);
const selected = (c: HTMLElement) =>
  c.querySelector(".spotlight-result.selected .result-name")?.textContent;

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost({
    open_file: (a) => ({
      format: "Plaintext",
      data: { text: String(a!.path), line_count: 1, encoding: "UTF-8" },
    }),
    record_file_open: () => null,
  });
  tree.set([file("one.md"), file("two.md"), file("three.md")]);
  searchQuery.set("");
  currentFile.set(null);
  settingsOpen.set(false);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function focusedBar() {
  const view = render(SpotlightBar);
  const input = view.container.querySelector<HTMLInputElement>(".spotlight-input")!;
  input.focus();
  await fireEvent.focus(input);
  return { input, container: view.container };
}

describe("search field", () => {
  it("types, moves with the arrows within bounds, and opens the selection with Enter", async () => {
    const { input, container } = await focusedBar();
    await fireEvent.input(input, { target: { value: "o" } });
    expect(names(container)).toEqual(["one.md", "two.md"]);
    expect(selected(container)).toBe("one.md");
    await fireEvent.keyDown(input, { key: "ArrowDown" });
    await fireEvent.keyDown(input, { key: "ArrowDown" });
    expect(selected(container)).toBe("two.md");
    await fireEvent.keyDown(input, { key: "ArrowUp" });
    await fireEvent.keyDown(input, { key: "ArrowUp" });
    expect(selected(container)).toBe("one.md");
    await fireEvent.keyDown(input, { key: "ArrowDown" });
    await fireEvent.input(input, { target: { value: "tw" } }); // a new text starts over at the top
    expect(selected(container)).toBe("two.md");
    await fireEvent.keyDown(input, { key: "ArrowDown" }); // one result: the selection stays
    await fireEvent.keyDown(input, { key: "Enter" });
    await vi.waitFor(() => expect(get(currentFile)).toBe("/w/two.md"));
    expect(host.callsTo("open_file")).toEqual([{ path: "/w/two.md", json_window: true }]);
    await vi.waitFor(() => expect(get(searchQuery)).toBe(""));
    expect(document.activeElement).not.toBe(input);
  });

  it("a press on a result opens it; the text empties even when opening fails", async () => {
    host.handlers.open_file = () => {
      throw "Failed to read file: gone";
    };
    const { input, container } = await focusedBar();
    await fireEvent.input(input, { target: { value: "three" } });
    const result = container.querySelector(".spotlight-result")!;
    await fireEvent.mouseDown(result);
    await vi.waitFor(() => expect(get(searchQuery)).toBe(""));
    expect(host.callsTo("open_file")).toEqual([{ path: "/w/three.md", json_window: true }]);
    expect(get(currentFile)).toBeNull();
  });

  it("the results stay 150 ms after the focus leaves, then go", async () => {
    vi.useFakeTimers();
    const { input, container } = await focusedBar();
    await fireEvent.input(input, { target: { value: "one" } });
    await fireEvent.blur(input);
    vi.advanceTimersByTime(140);
    await tick();
    expect(names(container)).toEqual(["one.md"]);
    vi.advanceTimersByTime(20);
    await tick();
    expect(names(container)).toEqual([]);
  });

  it("Escape empties the field and still lets the window close the settings drawer", async () => {
    const remove = installKeyboard();
    settingsOpen.set(true);
    const { input } = await focusedBar();
    await fireEvent.input(input, { target: { value: "two" } });
    await fireEvent.keyDown(input, { key: "Escape" });
    expect(get(searchQuery)).toBe("");
    expect(get(settingsOpen)).toBe(false);
    remove();
  });

  it("spaces alone show no results but stay as the tree's filter text", async () => {
    const { input, container } = await focusedBar();
    await fireEvent.input(input, { target: { value: "   " } });
    expect(names(container)).toEqual([]);
    expect(get(searchQuery)).toBe("   ");
    expect(container.querySelector(".spotlight-clear")).not.toBeNull();
  });
});
