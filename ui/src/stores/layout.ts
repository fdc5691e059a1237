// Flags of the main layout that live only as long as the page.
import { writable } from "svelte/store";

export const settingsOpen = writable(false);
export const quickSelectorOpen = writable(false);
export const exportMenuOpen = writable(false);
export const addSourceOpen = writable(false);

// Live sizes while a resize is dragged; they override the configured ones until release.
export interface ResizeOverrides {
  left: number | null;
  right: number | null;
  bar: number | null;
}
export const resizeOverrides = writable<ResizeOverrides>({ left: null, right: null, bar: null });
export const resizing = writable(false);

// Header height H: TITLE_AREA_HEIGHT at the top of a document, down to 50 as the sheet scrolls.
// The rest height is defined here, below the shell, because this store starts from it;
// shell/geometry.ts does the arithmetic with it.
export const TITLE_AREA_HEIGHT = 110;
export const headerHeight = writable(TITLE_AREA_HEIGHT);
export const titleOpacity = writable(1);
export const smallTitleOpacity = writable(0);

export function toggleSettings(): void {
  settingsOpen.update((open) => {
    if (!open) quickSelectorOpen.set(false);
    return !open;
  });
}

// The file search text of the bottom bar; the workspace tree reads it as its filter.
export { searchText as searchQuery } from "./app";
