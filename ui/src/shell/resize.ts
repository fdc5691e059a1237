// The main layout's splitters: the two sidebars and the bottom bar. While one is dragged, its
// live size overrides the configured one and the layout stops animating.
import { get } from "svelte/store";
import { settings } from "../stores/app";
import { resizeOverrides, resizing } from "../stores/layout";
import { resizeByKey as stepSplitter, startSplitterDrag, type Splitter } from "../stores/splitter";
import {
  BAR_MAX,
  BAR_MIN,
  clamp,
  DRAG_THRESHOLD,
  HIDDEN_SIDEBAR_GUTTER,
  MIN_SHEET_WIDTH,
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

// How wide a docked sidebar may grow: the window less the other side and a readable sheet.
function sidebarRoom(target: ResizeTarget): number {
  if (target === "bar") return SIDEBAR_MAX;
  const layout = get(settings).layout;
  const overrides = get(resizeOverrides);
  const other =
    target === "left"
      ? layout.right_sidebar_visible
        ? (overrides.right ?? layout.right_sidebar_width)
        : HIDDEN_SIDEBAR_GUTTER
      : layout.left_sidebar_visible
        ? (overrides.left ?? layout.left_sidebar_width)
        : HIDDEN_SIDEBAR_GUTTER;
  return window.innerWidth - other - MIN_SHEET_WIDTH;
}

function splitter(target: ResizeTarget): Splitter {
  return {
    field: FIELD[target],
    axis: target === "bar" ? "y" : "x",
    threshold: DRAG_THRESHOLD,
    sizeFor: (start, delta) => resizedSize(target, start, delta, sidebarRoom(target)),
    keySize: (size, key) => {
      const step = keyResizeStep(target, key);
      const [lo, hi] = KEY_BOUNDS[target];
      // Growing stops at the room beside a readable sheet; shrinking only at the bounds.
      const top = step > 0 ? Math.max(size, Math.min(hi, sidebarRoom(target))) : hi;
      return step ? clamp(size + step, lo, top) : null;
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
