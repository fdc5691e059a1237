// A theme is one flat map of colour tokens; every style rule of the page reads them as
// CSS variables named after the token (`--accent`, `--content-bg`, ...). The theme record itself
// is a wire type (the back end stores custom themes), so it lives in commands/types.ts.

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
