// How the appearance settings read as CSS values: the reading font's stack and the board
// behind the sheet. stores/appearance.ts applies them to the document.
import type { QuirenConfig } from "../commands/types";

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
