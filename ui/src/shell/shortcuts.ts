// The global shortcut table. Entries are matched in the order they were added; the first whose
// key, command flag and Shift flag all equal the key press runs.
import { get } from "svelte/store";
import { settings } from "../stores/app";
import { setAppearance } from "../stores/themes";
import { toggleSidebar } from "./sidebars";

export interface Shortcut {
  key: string;
  command: boolean;
  shift: boolean;
  action: () => void;
}

export interface ShortcutModifiers {
  command?: boolean;
  shift?: boolean;
}

const table: Shortcut[] = [];

export function registerShortcut(
  key: string,
  action: () => void,
  modifiers: ShortcutModifiers = {},
): void {
  table.push({
    key: key.toLowerCase(),
    command: modifiers.command ?? true,
    shift: modifiers.shift ?? false,
    action,
  });
}

export function clearShortcuts(): void {
  table.length = 0;
}

type KeyLike = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "shiftKey">;

// Shift turns backslash into "|" on most layouts, so that key is recognised by its position.
function keyName(e: KeyLike): string {
  if (e.code === "Backslash") return "\\";
  return e.key.toLowerCase();
}

export function matchShortcut(e: KeyLike, entries: readonly Shortcut[] = table): Shortcut | null {
  const key = keyName(e);
  const command = e.ctrlKey || e.metaKey;
  return (
    entries.find((s) => s.key === key && s.command === command && s.shift === e.shiftKey) ?? null
  );
}

export function handleShortcut(e: KeyboardEvent): boolean {
  const entry = matchShortcut(e);
  if (!entry) return false;
  e.preventDefault();
  entry.action();
  return true;
}

export const FONT_SIZE_MIN = 12;
export const FONT_SIZE_MAX = 32;
export const THEME_CYCLE = ["midnight", "ember", "parchment", "daylight"] as const;

export function nextCycleTheme(current: string): string {
  const at = THEME_CYCLE.indexOf(current as (typeof THEME_CYCLE)[number]);
  return at < 0 ? THEME_CYCLE[0] : THEME_CYCLE[(at + 1) % THEME_CYCLE.length];
}

export function stepFontSize(size: number, step: number): number {
  return Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, size + step));
}

// Moves the keyboard focus into the file search field of the bottom bar.
export function focusSearchField(): void {
  document.querySelector<HTMLInputElement>(".spotlight-input")?.focus();
}

// The find bar listens for these; it lives with the sheet, not with the shortcut table.
export function openFindBar(): void {
  window.dispatchEvent(new CustomEvent("quiren:find-open"));
}

export function findNextMatch(step: 1 | -1): void {
  window.dispatchEvent(new CustomEvent("quiren:find-next", { detail: step }));
}

export function registerDefaultShortcuts(): void {
  registerShortcut("f", openFindBar);
  registerShortcut("f3", () => findNextMatch(1), { command: false });
  registerShortcut("f3", () => findNextMatch(-1), { command: false, shift: true });
  registerShortcut("\\", () => toggleSidebar("left"));
  registerShortcut("\\", () => toggleSidebar("right"), { shift: true });
  registerShortcut("k", focusSearchField);
  registerShortcut(
    "=",
    () => void setAppearance({ font_size: stepFontSize(get(settings).appearance.font_size, 1) }),
  );
  registerShortcut(
    "-",
    () => void setAppearance({ font_size: stepFontSize(get(settings).appearance.font_size, -1) }),
  );
  registerShortcut(
    "t",
    () => void setAppearance({ theme: nextCycleTheme(get(settings).appearance.theme) }),
    { shift: true },
  );
}
