// The theme model: reading, writing and choosing themes as plain values. Nothing here touches
// a store; the operations that change the theme list or the applied theme are in stores/themes.ts.
import type { Theme, ThemeMode } from "../commands/types";
import { syntaxColours } from "./contrast";

export const HEX_COLOUR = /^#[0-9a-fA-F]{3,8}$/;

function root(): HTMLElement | null {
  return typeof document === "undefined" ? null : document.documentElement;
}

export function setThemeVariable(token: string, value: string): void {
  root()?.style.setProperty(`--${token}`, value);
  if (token === "content-bg" || token === "content-code-bg") applySyntaxColours({});
}

// The syntax colours (`--syntax-string`, …) follow the sheet: derived from the theme's own
// backgrounds, or from the variables in force for a theme that lacks them.
export function applySyntaxColours(colors: Record<string, string>): void {
  const el = root();
  if (!el) return;
  const current = (token: string) => el.style.getPropertyValue(`--${token}`).trim();
  const effective = {
    "content-bg": colors["content-bg"] ?? current("content-bg"),
    "content-code-bg": colors["content-code-bg"] ?? current("content-code-bg"),
  };
  for (const [role, value] of Object.entries(syntaxColours(effective)))
    el.style.setProperty(`--syntax-${role}`, value);
}

export function prefersDark(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-color-scheme: dark)").matches
    : false;
}

export function preferredTheme(themes: readonly Theme[], dark = prefersDark()): string {
  const mode: ThemeMode = dark ? "dark" : "light";
  return themes.find((t) => t.mode === mode)?.id ?? (dark ? "ember" : "parchment");
}

export function themeToJson(theme: Theme): string {
  return JSON.stringify(theme, null, 2);
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value.length > 0;
}

// Accepts a record only when it names itself and carries colours; everything imported is custom.
export function themeFromJson(text: string): Theme | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
  const record = parsed as Record<string, unknown>;
  const colors = record.colors;
  if (!nonEmptyText(record.id) || !nonEmptyText(record.name)) return null;
  if (typeof colors !== "object" || colors === null || Array.isArray(colors)) return null;
  const entries = Object.entries(colors as Record<string, unknown>).filter(
    (e): e is [string, string] => typeof e[1] === "string",
  );
  if (entries.length === 0) return null;
  const mode: ThemeMode = record.mode === "light" ? "light" : "dark";
  return {
    id: record.id,
    name: record.name,
    mode,
    builtin: false,
    colors: Object.fromEntries(entries),
  };
}

// What export and printing receive: a theme's colour map alone.
export function exportThemeJson(theme: Theme | null): string | null {
  return theme ? JSON.stringify(theme.colors) : null;
}

// Quick-selector membership: an empty list means every theme is a member.
export function isQuickSelectorMember(id: string, members: string[]): boolean {
  return members.length === 0 || members.includes(id);
}

// The new member list, or null when the toggle is refused (the last member stays).
export function toggleQuickSelectorMember(
  id: string,
  members: string[],
  themes: Theme[],
): string[] | null {
  const start = members.length === 0 ? themes.map((t) => t.id) : [...members];
  if (start.includes(id)) {
    if (start.length === 1) return null;
    return start.filter((m) => m !== id);
  }
  return [...start, id];
}

export function quickSelectorThemes(themes: Theme[], members: string[]): Theme[] {
  return themes.filter((t) => isQuickSelectorMember(t.id, members));
}

// Drafts for the editor: a built-in is copied under a derived id, a custom theme keeps its own.
export function draftFrom(theme: Theme): Theme {
  return theme.builtin
    ? {
        id: `${theme.id}-custom`,
        name: `${theme.name} (Custom)`,
        mode: theme.mode,
        builtin: false,
        colors: { ...theme.colors },
      }
    : { ...theme, builtin: false, colors: { ...theme.colors } };
}

export function newDraft(base: Theme | null, now = Date.now()): Theme {
  return {
    id: `custom-${now}`,
    name: "New Theme",
    mode: base?.mode ?? "dark",
    builtin: false,
    colors: { ...(base?.colors ?? {}) },
  };
}

// "content-code-bg" → "Content Code Bg"
export function tokenLabel(token: string): string {
  return token
    .split("-")
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(" ");
}

// A colour input only takes #rrggbb: short forms are expanded, alpha is dropped.
export function pickerValue(hex: string): string {
  const digits = hex.slice(1);
  if (digits.length === 3 || digits.length === 4) {
    return (
      "#" +
      [...digits.slice(0, 3)]
        .map((d) => d + d)
        .join("")
        .toLowerCase()
    );
  }
  if (digits.length >= 6) return "#" + digits.slice(0, 6).toLowerCase();
  return "#000000";
}
