// The app-wide stores. Components re-render from these; only the operations in stores/ and the
// viewers write them.
import { writable } from "svelte/store";
import type {
  LibraryEntry,
  ParsedContent,
  QuirenConfig,
  Sidecar,
  Theme,
  TreeNode,
} from "../commands/types";
import { BUILTIN_THEMES } from "../themes/builtin";
import { defaultConfig } from "./defaults";

export interface SidebarItem {
  id: string;
  label: string;
  badge?: string;
  level?: number;
}

// Published by the active viewer; the sheet adds the scroll fields.
export interface SidebarContext {
  title: string;
  items: SidebarItem[];
  activeId: string | null;
  onSelect?: (id: string) => void;
  onScrollToTop?: () => void;
  filePath?: string;
  documentTitle?: string;
  formatId?: string;
  documentMeta?: Record<string, string>;
  scrollFraction?: number;
  viewportFraction?: number;
  onScrollTo?: (fraction: number, smooth?: boolean) => void;
}

// Holds the defaults until the stored configuration arrives, so nothing ever reads a missing record.
export const settings = writable<QuirenConfig>(defaultConfig());
export const currentFile = writable<string | null>(null);
export const currentContent = writable<ParsedContent | null>(null);
export const currentSidecar = writable<Sidecar | null>(null);
export const tree = writable<TreeNode[]>([]);
export const expandedDirs = writable<Set<string>>(new Set());
export const sidebarContext = writable<SidebarContext | null>(null);

export const allThemes = writable<Theme[]>(
  BUILTIN_THEMES.map((t) => ({ ...t, colors: { ...t.colors } })),
);
export const activeTheme = writable<Theme | null>(null);

// The library lists shown when no document is open.
export const recentFiles = writable<LibraryEntry[]>([]);
export const pinnedFiles = writable<LibraryEntry[]>([]);

// Which screen the page shows.
export type AppPhase = "loading" | "onboarding" | "main";
export const appPhase = writable<AppPhase>("loading");

// The bottom bar's search text; the file tree shows only the files whose names contain it.
export const searchText = writable("");
