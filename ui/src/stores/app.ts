// The app-wide stores. Components re-render from these; only the operations in
// stores/actions.ts and the viewers write them.
import { writable } from "svelte/store";
import type { ParsedContent, QuirenConfig, Sidecar, TreeNode } from "../commands/types";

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

export const settings = writable<QuirenConfig | null>(null);
export const currentFile = writable<string | null>(null);
export const currentContent = writable<ParsedContent | null>(null);
export const currentSidecar = writable<Sidecar | null>(null);
export const tree = writable<TreeNode[]>([]);
export const expandedDirs = writable<Set<string>>(new Set());
export const sidebarContext = writable<SidebarContext | null>(null);
