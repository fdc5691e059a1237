// The configuration the page holds before the stored one arrives, and the repair of stored
// records that predate some fields.
import type { QuirenConfig, ViewState } from "../commands/types";

export const ALL_FORMAT_IDS = [
  "plaintext",
  "markdown",
  "csv",
  "json",
  "yaml",
  "fountain",
  "ini",
  "code",
];

export function defaultConfig(): QuirenConfig {
  return {
    directories: [],
    defaults: { enabled_formats: [...ALL_FORMAT_IDS] },
    appearance: {
      theme: "parchment",
      font: "serif",
      font_size: 18,
      vibrancy: true,
      board_opacity: 0.8,
      board_follows: "theme",
      quick_selector_themes: [],
    },
    layout: {
      left_sidebar_width: 240,
      right_sidebar_width: 260,
      island_position: "Bottom",
      left_sidebar_visible: true,
      right_sidebar_visible: true,
      bottom_bar_height: 36,
      sheet_radius: 10,
      sidebar_footer_height: 180,
    },
    onboarded: false,
    load_remote_images: false,
  };
}

export function defaultViewState(): ViewState {
  return {
    scroll_position: 0,
    collapsed_keys: [],
    column_widths: null,
    sort_column: null,
    sort_direction: null,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Fills whatever a stored record lacks from the defaults and keeps every field it carries,
// including ones this page has no control for, so a write-back loses nothing.
export function completeConfig(stored: unknown): QuirenConfig {
  const base = defaultConfig();
  if (!isRecord(stored)) return base;
  const merged: Record<string, unknown> = { ...base, ...stored };
  for (const key of ["defaults", "appearance", "layout"] as const) {
    const part = stored[key];
    merged[key] = isRecord(part) ? { ...base[key], ...dropNulls(part) } : base[key];
  }
  if (!Array.isArray(merged.directories)) merged.directories = base.directories;
  if (typeof merged.onboarded !== "boolean") merged.onboarded = base.onboarded;
  if (typeof merged.load_remote_images !== "boolean")
    merged.load_remote_images = base.load_remote_images;
  return merged as unknown as QuirenConfig;
}

function dropNulls(record: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(
    Object.entries(record).filter(([, v]) => v !== null && v !== undefined),
  );
}

// A local-storage copy is used only when it is a configuration record at all.
export function parseStoredConfig(text: string | null): QuirenConfig | null {
  if (!text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!isRecord(parsed) || !isRecord(parsed.appearance) || !isRecord(parsed.layout)) return null;
    return completeConfig(parsed);
  } catch {
    return null;
  }
}
