// The main layout's splitters: the two sidebars and the bottom bar. While one is dragged, its
// live size overrides the configured one and the layout stops animating.
import { get } from "svelte/store";
import { resizeOverrides, resizing } from "../stores/layout";
import { resizeByKey as stepSplitter, startSplitterDrag, type Splitter } from "../stores/splitter";
import {
  BAR_MAX,
  BAR_MIN,
  clamp,
  DRAG_THRESHOLD,
  resizedSize,
  SIDEBAR_MAX,
  SIDEBAR_MIN,
  type ResizeTarget,
} from "./geometry";

const FIELD = {
  left: "left_sidebar_width",
  right: "right_sidebar_width",
  bar: "bottom_bar_height",
} as const;

// The keyboard's way to the same sizes: arrow keys step a resizer that has the focus, towards
// the side the arrow points to, within the same bounds.
const KEY_STEP = { left: 10, right: 10, bar: 4 } as const;
const KEY_BOUNDS = {
  left: [SIDEBAR_MIN, SIDEBAR_MAX],
  right: [SIDEBAR_MIN, SIDEBAR_MAX],
  bar: [BAR_MIN, BAR_MAX],
} as const;

export function keyResizeStep(target: ResizeTarget, key: string): number {
  const grow = { left: "ArrowRight", right: "ArrowLeft", bar: "ArrowUp" }[target];
  const shrink = { left: "ArrowLeft", right: "ArrowRight", bar: "ArrowDown" }[target];
  return key === grow ? KEY_STEP[target] : key === shrink ? -KEY_STEP[target] : 0;
}

function splitter(target: ResizeTarget): Splitter {
  return {
    field: FIELD[target],
    axis: target === "bar" ? "y" : "x",
    threshold: DRAG_THRESHOLD,
    sizeFor: (start, delta) => resizedSize(target, start, delta),
    keySize: (size, key) => {
      const step = keyResizeStep(target, key);
      const [lo, hi] = KEY_BOUNDS[target];
      return step ? clamp(size + step, lo, hi) : null;
    },
    live: (size) => {
      resizing.set(size !== null);
      if (size !== null || get(resizeOverrides)[target] !== null) {
        resizeOverrides.update((o) => ({ ...o, [target]: size }));
      }
    },
  };
}

export function startResize(target: ResizeTarget, event: MouseEvent, startSize: number): void {
  startSplitterDrag(splitter(target), event, startSize);
}

export function resizeByKey(target: ResizeTarget, event: KeyboardEvent, size: number): void {
  stepSplitter(splitter(target), event, size);
}
