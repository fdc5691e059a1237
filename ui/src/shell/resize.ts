// Wires a mouse press on a resizer to window-level move and up listeners. The configuration is
// written once, on release, and only when the press became a drag.
import { get } from "svelte/store";
import { settings } from "../stores/app";
import { updateConfig } from "../stores/actions";
import { resizeOverrides, resizing } from "../stores/layout";
import { ResizeDrag, type ResizeTarget } from "./geometry";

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
