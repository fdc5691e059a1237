// A theme is one flat map of colour tokens; every style rule of the page reads them as
// CSS variables named after the token (`--accent`, `--content-bg`, ...).

export type ThemeMode = "dark" | "light";

export const THEME_TOKENS = [
  "chrome-bg",
  "chrome-bg-solid",
  "chrome-text",
  "chrome-text-muted",
  "chrome-border",
  "chrome-hover",
  "chrome-active",
  "content-bg",
  "content-text",
  "content-heading",
  "content-link",
  "content-code-bg",
  "content-selection",
  "accent",
  "accent-muted",
  "island-bg",
  "island-border",
  "icon-bg",
  "board-bg",
  "board-text",
] as const;

export type ThemeToken = (typeof THEME_TOKENS)[number];

export interface Theme {
  id: string;
  name: string;
  mode: ThemeMode;
  builtin: boolean;
  // Imported themes may lack tokens or carry extra ones; both are tolerated.
  colors: Record<string, string>;
}
