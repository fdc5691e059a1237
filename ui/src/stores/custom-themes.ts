// Custom themes outlive the page in themes.json beside the configuration, through the back end.
// Neither web storage is durable enough for them: the browser host's origin changes with every
// launch, and a web view's storage is not the user's data. Only when no back end answers at all
// (the page on its own) do they live in local storage, under their own key. Themes an earlier
// version kept in local storage move to the back end once.
import { get } from "svelte/store";
import * as bind from "../commands/bindings";
import type { Theme } from "../commands/types";
import { themeFromJson } from "../themes/themes";
import { allThemes } from "./app";

export const THEMES_STORAGE_KEY = "quiren2-themes";

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

// Keeps the records that read as themes; everything else in the list is dropped.
export function validThemes(items: unknown): Theme[] {
  if (!Array.isArray(items)) return [];
  return items.flatMap((item) => {
    const theme = themeFromJson(JSON.stringify(item));
    return theme ? [theme] : [];
  });
}

export function parseStoredThemes(text: string | null): Theme[] {
  if (!text) return [];
  try {
    return validThemes(JSON.parse(text));
  } catch {
    return [];
  }
}

// Where later changes go: the back end, local storage, or nowhere (the stored list could not be
// read, and writing now would replace it with only what this page knows).
type Target = "host" | "local" | null;
let target: Target = null;

function writeLocal(themes: Theme[]): void {
  try {
    storage()?.setItem(THEMES_STORAGE_KEY, JSON.stringify(themes));
  } catch {
    // A full or blocked storage only costs persistence across restarts.
  }
}

// Returns whether the list reached its store.
async function write(themes: Theme[]): Promise<boolean> {
  if (target === "local") {
    writeLocal(themes);
    return true;
  }
  if (target !== "host") return false;
  try {
    return (await bind.saveCustomThemes(themes)).status === "ok";
  } catch {
    // The back end went away: keep the list where the page can still reach it.
    writeLocal(themes);
    return false;
  }
}

// Saves run one after another and a burst of changes collapses into the newest list, so replies
// settling out of order can never leave an older list on disk.
let queued: Theme[] | null = null;
let draining: Promise<void> | null = null;

function persist(themes: Theme[]): Promise<void> {
  queued = themes;
  if (!draining) {
    draining = (async () => {
      while (queued) {
        const next = queued;
        queued = null;
        await write(next);
      }
      draining = null;
    })();
  }
  return draining;
}

// Settles once every change made so far has been handed to its store.
export function customThemesSaved(): Promise<void> {
  return draining ?? Promise.resolve();
}

function customOnly(themes: Theme[]): Theme[] {
  return themes.filter((t) => !t.builtin);
}

async function readStored(): Promise<{ themes: Theme[]; migrate: Theme[] }> {
  const local = parseStoredThemes(storage()?.getItem(THEMES_STORAGE_KEY) ?? null);
  let reply: Awaited<ReturnType<typeof bind.getCustomThemes>>;
  try {
    reply = await bind.getCustomThemes();
  } catch {
    target = "local";
    return { themes: local, migrate: [] };
  }
  if (reply.status !== "ok") {
    target = null;
    return { themes: local, migrate: [] };
  }
  target = "host";
  const stored = validThemes(reply.data);
  const known = new Set(stored.map((t) => t.id));
  return { themes: stored, migrate: local.filter((t) => !known.has(t.id)) };
}

let unsubscribe: (() => void) | null = null;

// Appends the stored custom themes after the built-ins (a stored theme never replaces a built-in)
// and writes every later change of the list back.
export async function loadCustomThemes(): Promise<void> {
  const { themes, migrate } = await readStored();
  const builtins = get(allThemes).filter((t) => t.builtin);
  const taken = new Set(builtins.map((t) => t.id));
  const custom = [...themes, ...migrate].filter((t) => {
    if (taken.has(t.id)) return false;
    taken.add(t.id);
    return true;
  });
  unsubscribe?.();
  const loaded = [...builtins, ...custom];
  allThemes.set(loaded);
  const store = storage();
  if (target === "host" && store?.getItem(THEMES_STORAGE_KEY) != null) {
    // The old local copy is dropped only once its themes are safely in the back end's file.
    if (await write(custom)) {
      try {
        store.removeItem(THEMES_STORAGE_KEY);
      } catch {
        // It stays; the next start merges it again, which adds nothing new.
      }
    }
  }
  unsubscribe = allThemes.subscribe((list) => {
    if (list !== loaded) void persist(customOnly(list));
  });
}

// Test seam: stop writing changes back and forget where they went.
export function resetCustomThemesForTests(): void {
  unsubscribe?.();
  unsubscribe = null;
  target = null;
  queued = null;
}
