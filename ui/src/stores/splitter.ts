// Splitters: the handles that resize a part of the layout (the sidebars, the bottom bar, the
// context panel's document card). A press becomes a drag only once the pointer has moved past
// a small threshold; the drag shows a live size and writes the configuration once, on release.
// Arrow keys on a focused splitter step the size and store each step at once.
import { get } from "svelte/store";
import type { QuirenConfig } from "../commands/types";
import { updateConfig } from "./actions";
import { settings } from "./app";

export interface Splitter {
  // Where the size is stored.
  field: keyof QuirenConfig["layout"];
  // The pointer coordinate that drives it.
  axis: "x" | "y";
  // How far the pointer may move before a press becomes a drag.
  threshold: number;
  // The size a drag by `delta` pixels from `start` asks for, within the splitter's bounds.
  sizeFor(start: number, delta: number): number;
  // The size an arrow key asks for from `size`, or null for a key the splitter ignores.
  keySize(size: number, key: string): number | null;
  // Receives the live size while dragging, and null once the drag is over.
  live(size: number | null): void;
}

// One press on a splitter: nothing happens until the pointer has moved more than the
// threshold, and only a real drag reports a final size.
export class SplitterDrag {
  private started = false;
  private size: number;

  constructor(
    private readonly sizeFor: Splitter["sizeFor"],
    private readonly threshold: number,
    private readonly startPointer: number,
    private readonly startSize: number,
  ) {
    this.size = startSize;
  }

  // The live size while dragging, or null before the drag has begun.
  move(pointer: number): number | null {
    const delta = pointer - this.startPointer;
    if (!this.started && Math.abs(delta) <= this.threshold) return null;
    this.started = true;
    this.size = this.sizeFor(this.startSize, delta);
    return this.size;
  }

  get dragging(): boolean {
    return this.started;
  }

  // The size to store, or null when the press never became a drag.
  finish(): number | null {
    return this.started ? this.size : null;
  }
}

export function storeLayoutSize(field: Splitter["field"], size: number): void {
  void updateConfig({ layout: { ...get(settings).layout, [field]: size } });
}

// Wires a mouse press to window-level move and up listeners. Returns a function that drops
// the drag without storing anything (for a splitter that goes away mid-drag).
export function startSplitterDrag(
  splitter: Splitter,
  event: MouseEvent,
  startSize: number,
): () => void {
  if (event.button !== 0) return () => {};
  event.preventDefault();
  const pointer = (e: MouseEvent) => (splitter.axis === "x" ? e.clientX : e.clientY);
  const drag = new SplitterDrag(splitter.sizeFor, splitter.threshold, pointer(event), startSize);

  const onMove = (e: MouseEvent) => {
    const size = drag.move(pointer(e));
    if (size !== null) splitter.live(size);
  };
  const stop = () => {
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", onUp);
  };
  const onUp = () => {
    stop();
    const size = drag.finish();
    if (size !== null) storeLayoutSize(splitter.field, size);
    splitter.live(null);
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", onUp);
  return stop;
}

export function resizeByKey(splitter: Splitter, event: KeyboardEvent, size: number): void {
  const next = splitter.keySize(size, event.key);
  if (next === null) return;
  event.preventDefault();
  storeLayoutSize(splitter.field, next);
}
