// Escape closes the topmost overlay, one per press. The shortcut table itself is added with
// the keyboard shortcuts.
import { get } from "svelte/store";
import { exportMenuOpen, quickSelectorOpen, settingsOpen } from "../stores/layout";

export function closeTopOverlay(): boolean {
  for (const flag of [exportMenuOpen, quickSelectorOpen, settingsOpen]) {
    if (get(flag)) {
      flag.set(false);
      return true;
    }
  }
  return false;
}

export function installKeyboard(): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape" && closeTopOverlay()) e.preventDefault();
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}
