// Custom themes outlive the page in the web view's local storage, under their own key, so a
// restart with a custom theme configured still has its colours. The configuration record has
// no place for them and stays untouched.
import { get } from "svelte/store";
import { allThemes } from "../stores/app";
import { themeFromJson } from "./themes";
import type { Theme } from "./types";

export const THEMES_STORAGE_KEY = "quiren2-themes";

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function parseStoredThemes(text: string | null): Theme[] {
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.flatMap((item) => {
    const theme = themeFromJson(JSON.stringify(item));
    return theme ? [theme] : [];
  });
}

let saving: (() => void) | null = null;

// Appends the stored custom themes (never replacing a built-in) and keeps the store written
// back on every later change.
export function loadCustomThemes(): void {
  const store = storage();
  if (!store) return;
  const builtins = get(allThemes).filter((t) => t.builtin);
  const taken = new Set(builtins.map((t) => t.id));
  const custom = parseStoredThemes(store.getItem(THEMES_STORAGE_KEY)).filter((t) => {
    if (taken.has(t.id)) return false;
    taken.add(t.id);
    return true;
  });
  allThemes.set([...builtins, ...custom]);
  if (saving) return;
  let first = true;
  saving = allThemes.subscribe((themes) => {
    if (first) {
      first = false;
      return;
    }
    try {
      store.setItem(THEMES_STORAGE_KEY, JSON.stringify(themes.filter((t) => !t.builtin)));
    } catch {
      // A full or blocked storage only costs persistence across restarts.
    }
  });
}
