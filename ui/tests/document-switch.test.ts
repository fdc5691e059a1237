import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { get } from "svelte/store";
import type { Sidecar } from "../src/commands/types";
import { setTransport } from "../src/commands/transport";
import { currentContent, currentFile, currentSidecar, recentFiles } from "../src/stores/app";
import {
  currentView,
  openDocument,
  resetViewStateForTests,
  SIDECAR_WAIT_MS,
} from "../src/stores/actions";
import { sheetElement, sheetFilling } from "../src/stores/sheet";
import {
  positionRestoring,
  readerTookOver,
  restoringPosition,
  watchDocumentSwitch,
} from "../src/stores/startup";
import { installFakeHost } from "./fake-transport";

const sidecar = (scroll: number): Sidecar => ({
  version: 1,
  view: {
    scroll_position: scroll,
    collapsed_keys: [],
    column_widths: null,
    sort_column: null,
    sort_direction: null,
  },
  annotations: [],
  cover: null,
});

// Just enough of a scroll container for the bookkeeping.
const sheet = { scrollTop: 0, scrollHeight: 2000, clientHeight: 500 } as unknown as HTMLElement;
let stop: () => void = () => {};

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => setTimeout(() => cb(0), 16));
  currentFile.set(null);
  currentSidecar.set(null);
  recentFiles.set([]);
  resetViewStateForTests();
  sheet.scrollTop = 0;
  sheetElement.set(sheet);
  stop = watchDocumentSwitch();
});
afterEach(() => {
  stop();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setTransport(null);
});

describe("document switch", () => {
  it("restores the position only once the view has put the whole document into the sheet", async () => {
    installFakeHost({ get_sidecar: () => sidecar(0.5), save_sidecar: () => null });
    sheetFilling.set(true); // a long document still arriving
    currentFile.set("/long.md");
    await vi.advanceTimersByTimeAsync(50);
    expect(sheet.scrollTop).toBe(0);
    (sheet as unknown as { scrollHeight: number }).scrollHeight = 6000; // all of it is in now
    sheetFilling.set(false);
    await vi.advanceTimersByTimeAsync(20);
    expect(sheet.scrollTop).toBe(3000);
    (sheet as unknown as { scrollHeight: number }).scrollHeight = 2000;
  });

  it("leaves the reader where they scrolled when they took over before the position was back", async () => {
    installFakeHost({ get_sidecar: () => sidecar(0.5), save_sidecar: () => null });
    sheetFilling.set(true);
    currentFile.set("/long.md");
    await vi.advanceTimersByTimeAsync(50);
    expect(restoringPosition("/long.md")).toBe(true);
    expect(get(positionRestoring)).toBe("/long.md");
    sheet.scrollTop = 700; // the reader's wheel
    readerTookOver("/long.md");
    expect(get(positionRestoring)).toBe(null);
    sheetFilling.set(false);
    await vi.advanceTimersByTimeAsync(50);
    expect(sheet.scrollTop).toBe(700);
    expect(restoringPosition("/long.md")).toBe(false);
  });

  it("is busy from the switch on, and a reader who scrolls before the sidecar answers keeps their place", async () => {
    installFakeHost({ get_sidecar: () => sidecar(0.5), save_sidecar: () => null });
    currentFile.set("/early.md");
    expect(get(positionRestoring)).toBe("/early.md"); // before the sidecar has answered
    sheet.scrollTop = 300;
    readerTookOver("/early.md");
    await vi.advanceTimersByTimeAsync(50);
    expect(sheet.scrollTop).toBe(300);
    expect(get(positionRestoring)).toBe(null);
  });

  it("stores the outgoing position in its own sidecar and restores the incoming one a frame later", async () => {
    const host = installFakeHost({
      get_sidecar: (a) => (a!.path === "/b.md" ? sidecar(0.25) : sidecar(0)),
      save_sidecar: () => null,
    });
    currentFile.set("/a.md");
    await vi.advanceTimersByTimeAsync(20);
    expect(get(currentSidecar)).toEqual(sidecar(0));

    sheet.scrollTop = 1000;
    currentFile.set("/b.md");
    await vi.advanceTimersByTimeAsync(0);
    expect(get(currentSidecar)).toEqual(sidecar(0.25));
    expect(sheet.scrollTop).toBe(1000);
    await vi.advanceTimersByTimeAsync(16);
    expect(sheet.scrollTop).toBe(500);

    await vi.advanceTimersByTimeAsync(500);
    expect(host.callsTo("save_sidecar")).toEqual([{ path: "/a.md", sidecar: sidecar(0.5) }]);
  });

  it("writes nothing for an unmoved document or one that was removed, and reloads the library lists", async () => {
    const host = installFakeHost({
      get_sidecar: () => null,
      save_sidecar: () => null,
      get_recent_files: () => [{ path: "/r.md", last_opened: null, open_count: 1, pinned: false }],
      get_pinned_files: () => [],
    });
    currentFile.set("/a.md");
    await vi.advanceTimersByTimeAsync(20);
    currentFile.set("/b.md");
    await vi.advanceTimersByTimeAsync(20);
    sheet.scrollTop = 700;
    currentFile.set(null);
    await vi.advanceTimersByTimeAsync(600);
    expect(host.callsTo("save_sidecar")).toEqual([]);
    expect(get(recentFiles).map((e) => e.path)).toEqual(["/r.md"]);
  });
});

describe("opening a document with its view state", () => {
  const sorted = sidecar(0);
  sorted.view!.sort_column = 1;
  const opened = { format: "Plaintext", data: { text: "t", line_count: 1, encoding: "UTF-8" } };
  beforeEach(() => currentContent.set(null));

  // The view state seen at the moment the document's content is set, when the view is drawn.
  function viewStateWhenShown(): { seen: (number | null)[]; stop: () => void } {
    const seen: (number | null)[] = [];
    const stop = currentContent.subscribe((c) => {
      if (c) seen.push(get(currentView).sort_column);
    });
    return { seen, stop };
  }

  it("draws the view with the stored state when it arrives with the document", async () => {
    const host = installFakeHost({
      open_file: () => opened,
      get_sidecar: () => sorted,
      record_file_open: () => null,
    });
    const shown = viewStateWhenShown();
    const done = openDocument("/table.csv");
    await vi.advanceTimersByTimeAsync(0);
    expect(await done).toBe(true);
    shown.stop();
    expect(shown.seen).toEqual([1]);
    // One request: the answer that came with the document is the one the switch uses.
    expect(host.callsTo("get_sidecar")).toHaveLength(1);
  });

  it("does not hold the document back for a view state that is slow to come", async () => {
    let release: (s: Sidecar) => void = () => {};
    installFakeHost({
      open_file: () => opened,
      get_sidecar: () => new Promise<Sidecar>((r) => (release = r)),
      record_file_open: () => null,
    });
    const shown = viewStateWhenShown();
    const done = openDocument("/table.csv");
    await vi.advanceTimersByTimeAsync(SIDECAR_WAIT_MS - 10);
    expect(get(currentFile)).toBe(null);
    await vi.advanceTimersByTimeAsync(20);
    expect(await done).toBe(true);
    expect(shown.seen).toEqual([null]);
    release(sorted);
    await vi.advanceTimersByTimeAsync(0);
    shown.stop();
    expect(get(currentView).sort_column).toBe(1);
  });
});
