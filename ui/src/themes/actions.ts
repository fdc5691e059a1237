// Appearance changes made from the theme controls, all through the one settings path.
import { get } from "svelte/store";
import { settings, allThemes } from "../stores/app";
import { updateConfig } from "../stores/actions";
import type { QuirenConfig } from "../commands/types";
import { toggleQuickSelectorMember } from "./themes";

type Appearance = QuirenConfig["appearance"];

export function setAppearance(change: Partial<Appearance>): Promise<void> {
  return updateConfig({ appearance: { ...get(settings).appearance, ...change } });
}

export function chooseTheme(id: string): Promise<void> {
  return setAppearance({ theme: id });
}

export async function toggleQuickSelector(id: string): Promise<void> {
  const next = toggleQuickSelectorMember(id, get(settings).appearance.quick_selector_themes, get(allThemes));
  if (next) await setAppearance({ quick_selector_themes: next });
}
