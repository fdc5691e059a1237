// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { flushSync, mount, unmount } from "svelte";
import CsvView from "../src/viewers/CsvView.svelte";

// jsdom has no ResizeObserver; the table's height fitting is not what is tested here.
(globalThis as { ResizeObserver?: unknown }).ResizeObserver ??= class {
  observe() {}
  disconnect() {}
  unobserve() {}
};

let view: ReturnType<typeof mount> | null = null;
afterEach(() => {
  if (view) unmount(view);
  view = null;
  document.body.innerHTML = "";
});

describe("the CSV table's note on cut cells", () => {
  it.each([
    [true, 1],
    [false, 0],
    [undefined, 0],
  ])("cells_truncated %s shows %i note(s)", (cut, notes) => {
    const content = { headers: ["id", "x".repeat(10)], rows: [], row_count: 0, column_count: 2 };
    view = mount(CsvView, {
      target: document.body,
      props: {
        content: cut === undefined ? content : { ...content, cells_truncated: cut },
        filePath: null,
      },
    });
    flushSync();
    const found = document.querySelectorAll('.csv-note[role="note"]');
    expect(found).toHaveLength(notes);
    if (notes) expect(found[0]!.textContent).toContain("only their first 64 KB are shown");
  });
});
