// Turns the appearance settings into document-level CSS variables: theme colours, reading
// font and size, and the board behind the sheet.
import type { QuirenConfig } from "../commands/types";
import { setVibrancy } from "../commands/bindings";
import { applyTheme } from "./themes";

type Appearance = QuirenConfig["appearance"];

export const FONT_STACKS = {
  serif: "var(--font-serif)",
  sans: "var(--font-sans)",
  mono: "var(--font-mono)",
} as const;

export function fontStack(font: string): string {
  return font === "sans" || font === "mono" ? FONT_STACKS[font] : FONT_STACKS.serif;
}

export function boardOpacity(appearance: Pick<Appearance, "vibrancy" | "board_opacity">): number {
  if (!appearance.vibrancy) return 1;
  return typeof appearance.board_opacity === "number" ? appearance.board_opacity : 0.8;
}

export function systemBoardColours(dark: boolean): { bg: string; text: string } {
  return dark ? { bg: "#1a1a1a", text: "#cccccc" } : { bg: "#f0f0f0", text: "#333333" };
}

export function isMacHost(): boolean {
  return typeof navigator !== "undefined" && (navigator.platform ?? "").includes("Mac");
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

  if ((appearance.board_follows ?? "theme") === "system" && typeof window.matchMedia === "function") {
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
