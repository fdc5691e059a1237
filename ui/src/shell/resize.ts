// Wires a mouse press on a resizer to window-level move and up listeners. The configuration is
// written once, on release, and only when the press became a drag.
import { get } from "svelte/store";
import { settings } from "../stores/app";
import { updateConfig } from "../stores/actions";
import { resizeOverrides, resizing } from "../stores/layout";
import { BAR_MAX, BAR_MIN, clamp, ResizeDrag, SIDEBAR_MAX, SIDEBAR_MIN, type ResizeTarget } from "./geometry";

const FIELD = { left: "left_sidebar_width", right: "right_sidebar_width", bar: "bottom_bar_height" } as const;

export function startResize(target: ResizeTarget, event: MouseEvent, startSize: number): void {
  if (event.button !== 0) return;
  event.preventDefault();
  const drag = new ResizeDrag(target, target === "bar" ? event.clientY : event.clientX, startSize);

  const onMove = (e: MouseEvent) => {
    const size = drag.move(target === "bar" ? e.clientY : e.clientX);
    if (size === null) return;
    resizing.set(true);
    resizeOverrides.update((o) => ({ ...o, [target]: size }));
  };
  const onUp = () => {
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", onUp);
    resizing.set(false);
    const size = drag.finish();
    if (size === null) return;
    const layout = { ...get(settings).layout, [FIELD[target]]: size };
    void updateConfig({ layout });
    resizeOverrides.update((o) => ({ ...o, [target]: null }));
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", onUp);
}

// The keyboard's way to the same sizes: arrow keys step a resizer that has the focus, towards
// the side the arrow points to, within the same bounds; each step is stored at once.
const KEY_STEP = { left: 10, right: 10, bar: 4 } as const;
const KEY_BOUNDS = { left: [SIDEBAR_MIN, SIDEBAR_MAX], right: [SIDEBAR_MIN, SIDEBAR_MAX], bar: [BAR_MIN, BAR_MAX] } as const;

export function keyResizeStep(target: ResizeTarget, key: string): number {
  const grow = { left: "ArrowRight", right: "ArrowLeft", bar: "ArrowUp" }[target];
  const shrink = { left: "ArrowLeft", right: "ArrowRight", bar: "ArrowDown" }[target];
  return key === grow ? KEY_STEP[target] : key === shrink ? -KEY_STEP[target] : 0;
}

export function resizeByKey(target: ResizeTarget, event: KeyboardEvent, size: number): void {
  const step = keyResizeStep(target, event.key);
  if (!step) return;
  event.preventDefault();
  const [lo, hi] = KEY_BOUNDS[target];
  const layout = { ...get(settings).layout, [FIELD[target]]: clamp(size + step, lo, hi) };
  void updateConfig({ layout });
}
