// Rules of the context panel's list and footer.
import type { SidebarItem } from "../../stores/app";

export const FILTER_THRESHOLD = 8;
export const FOOTER_MIN = 120;
export const FOOTER_MAX = 350;
export const FOOTER_DRAG_SLOP = 3;

export function showsFilter(items: readonly SidebarItem[]): boolean {
  return items.length > FILTER_THRESHOLD;
}

// The filter applies only while its field is shown.
export function visibleItems(
  items: readonly SidebarItem[],
  filter: string,
): readonly SidebarItem[] {
  if (!showsFilter(items) || filter === "") return items;
  const needle = filter.toLowerCase();
  return items.filter((item) => item.label.toLowerCase().includes(needle));
}

// Dragging the handle up makes the footer taller.
export function footerHeight(startHeight: number, pointerOffset: number): number {
  return Math.min(FOOTER_MAX, Math.max(FOOTER_MIN, startHeight - pointerOffset));
}
