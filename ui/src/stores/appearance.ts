// Applies the appearance settings to the document: theme colours, reading font and size, and
// the board behind the sheet. Applying a theme sets every colour token as a CSS variable on the
// document element, so one switch restyles everything at once.
import { get } from "svelte/store";
import { setVibrancy } from "../commands/bindings";
import type { QuirenConfig } from "../commands/types";
import { boardOpacity, fontStack, isMacHost, systemBoardColours } from "../themes/appearance";
import { applySyntaxColours, setThemeVariable } from "../themes/themes";
import { activeTheme, allThemes } from "./app";

type Appearance = QuirenConfig["appearance"];

function root(): HTMLElement | null {
  return typeof document === "undefined" ? null : document.documentElement;
}

// Tokens the theme lacks keep whatever the previous theme set.
export function applyTheme(id: string): boolean {
  const theme = get(allThemes).find((t) => t.id === id);
  if (!theme) return false;
  for (const [token, value] of Object.entries(theme.colors)) setThemeVariable(token, value);
  applySyntaxColours(theme.colors);
  activeTheme.set(theme);
  root()?.setAttribute("data-theme", theme.id);
  return true;
}

let schemeQuery: MediaQueryList | null = null;
let schemeListener: ((e: MediaQueryListEvent) => void) | null = null;

function stopFollowingSystem(): void {
  if (schemeQuery && schemeListener) schemeQuery.removeEventListener("change", schemeListener);
  schemeQuery = null;
  schemeListener = null;
}

function paintSystemBoard(dark: boolean): void {
  const { bg, text } = systemBoardColours(dark);
  const style = document.documentElement.style;
  style.setProperty("--board-bg", bg);
  style.setProperty("--board-text", text);
}

export function applyAppearance(appearance: Appearance): void {
  applyTheme(appearance.theme);
  if (typeof document === "undefined") return;
  const style = document.documentElement.style;
  style.setProperty("--font-size", `${appearance.font_size}px`);
  style.setProperty("--active-font", fontStack(appearance.font));
  style.setProperty("--board-opacity", String(boardOpacity(appearance)));
  const mac = isMacHost();
  if (mac) void setVibrancy(appearance.vibrancy).catch(() => {});
  document.documentElement.toggleAttribute("data-opaque-window", !(mac && appearance.vibrancy));

  if (
    (appearance.board_follows ?? "theme") === "system" &&
    typeof window.matchMedia === "function"
  ) {
    if (!schemeQuery) {
      schemeQuery = window.matchMedia("(prefers-color-scheme: dark)");
      schemeListener = (e) => paintSystemBoard(e.matches);
      schemeQuery.addEventListener("change", schemeListener);
    }
    paintSystemBoard(schemeQuery.matches);
  } else {
    stopFollowingSystem();
  }
}
