// Window-level keys: the shortcut table, and Escape closing the topmost overlay.
import { get } from "svelte/store";
import { exportMenuOpen, quickSelectorOpen, settingsOpen } from "../stores/layout";
import { findOpen } from "../stores/find";
import { handleReadingKey } from "../find/reading-keys";
import { clearShortcuts, handleShortcut, registerDefaultShortcuts } from "./shortcuts";

// One overlay per press: the find bar, then the export menu, the quick theme selector and the
// settings drawer.
export function closeTopOverlay(): boolean {
  for (const flag of [findOpen, exportMenuOpen, quickSelectorOpen, settingsOpen]) {
    if (get(flag)) {
      flag.set(false);
      return true;
    }
  }
  return false;
}

export function onEscapeKey(e: KeyboardEvent): void {
  if (e.key === "Escape" && closeTopOverlay()) e.preventDefault();
}

// Registers the shortcuts (the settings are loaded by now) and installs both listeners; the
// returned function removes them again when the page is torn down.
export function installKeyboard(): () => void {
  clearShortcuts();
  registerDefaultShortcuts();
  const onShortcut = (e: KeyboardEvent) => void handleShortcut(e);
  const onReadingKey = (e: KeyboardEvent) => void handleReadingKey(e);
  window.addEventListener("keydown", onShortcut);
  window.addEventListener("keydown", onEscapeKey);
  window.addEventListener("keydown", onReadingKey);
  return () => {
    window.removeEventListener("keydown", onShortcut);
    window.removeEventListener("keydown", onEscapeKey);
    window.removeEventListener("keydown", onReadingKey);
    clearShortcuts();
  };
}
