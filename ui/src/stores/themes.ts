// The theme operations that change state: the custom theme list, and appearance changes made
// from the theme controls, all through the one settings path.
import { get } from "svelte/store";
import type { QuirenConfig, Theme } from "../commands/types";
import { exportThemeJson, toggleQuickSelectorMember } from "../themes/themes";
import { updateConfig } from "./actions";
import { activeTheme, allThemes, settings } from "./app";

type Appearance = QuirenConfig["appearance"];

export function setAppearance(change: Partial<Appearance>): Promise<void> {
  return updateConfig({ appearance: { ...get(settings).appearance, ...change } });
}

export function chooseTheme(id: string): Promise<void> {
  return setAppearance({ theme: id });
}

export async function toggleQuickSelector(id: string): Promise<void> {
  const next = toggleQuickSelectorMember(
    id,
    get(settings).appearance.quick_selector_themes,
    get(allThemes),
  );
  if (next) await setAppearance({ quick_selector_themes: next });
}

// Built-in themes are never replaced; anything else with the same id is.
export function saveTheme(theme: Theme): boolean {
  const list = get(allThemes);
  const at = list.findIndex((t) => t.id === theme.id);
  if (at >= 0 && list[at].builtin) {
    console.warn(`Cannot overwrite built-in theme: ${theme.id}`);
    return false;
  }
  const record: Theme = { ...theme, builtin: false, colors: { ...theme.colors } };
  allThemes.set(at >= 0 ? list.map((t, i) => (i === at ? record : t)) : [...list, record]);
  return true;
}

export function deleteTheme(id: string): boolean {
  const list = get(allThemes);
  const theme = list.find((t) => t.id === id);
  if (!theme || theme.builtin) return false;
  allThemes.set(list.filter((t) => t.id !== id));
  return true;
}

// What export and printing receive: the applied theme's colour map alone.
export function activeThemeJson(): string | null {
  return exportThemeJson(get(activeTheme));
}
