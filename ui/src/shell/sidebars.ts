// Which sidebars show. The settings say which are open; a window too narrow for them puts the
// open ones away for the moment without changing the settings, so they come back by themselves
// once the window is wide enough again, and a restart in a larger window finds them open.
import { get, writable } from "svelte/store";
import { settings } from "../stores/app";
import { updateConfig } from "../stores/actions";
import { HIDDEN_SIDEBAR_GUTTER, sidebarsFloat } from "./geometry";

export type Side = "left" | "right";
export interface SidebarsAway {
  left: boolean;
  right: boolean;
}

export const sidebarsAway = writable<SidebarsAway>({ left: false, right: false });

const FIELD = { left: "left_sidebar_visible", right: "right_sidebar_visible" } as const;

// The shortcut and the edge tab: a sidebar put away comes back; otherwise the setting flips.
export function toggleSidebar(side: Side): void {
  const away = get(sidebarsAway);
  if (away[side]) {
    sidebarsAway.set({ ...away, [side]: false });
    return;
  }
  const layout = get(settings).layout;
  void updateConfig({ layout: { ...layout, [FIELD[side]]: !layout[FIELD[side]] } });
}

// A click beside floating sidebars closes them for good, as with any overlay.
export function closeSidebars(): void {
  sidebarsAway.set({ left: false, right: false });
  const layout = get(settings).layout;
  void updateConfig({
    layout: { ...layout, left_sidebar_visible: false, right_sidebar_visible: false },
  });
}

export interface WidthChange {
  from: number; // the window's width before (Infinity at start)
  to: number;
  left: number | null; // width of the left sidebar when open in the settings, else null
  right: number | null;
  away: SidebarsAway;
}

// What a change of the window's width does to the sidebars put away: a window that becomes too
// narrow for the open ones (or starts so) puts them away; one wide enough for them again brings
// them back. Opening a sidebar in a narrow window (no width change) floats it instead.
export function awayAfterResize({ from, to, left, right, away }: WidthChange): SidebarsAway {
  const docked = (w: number | null) => w ?? HIDDEN_SIDEBAR_GUTTER;
  const fitsAt = (width: number) => !sidebarsFloat(width, docked(left), docked(right));
  if (away.left || away.right) return fitsAt(to) ? { left: false, right: false } : away;
  if (fitsAt(from) && !fitsAt(to)) return { left: left !== null, right: right !== null };
  return away;
}
