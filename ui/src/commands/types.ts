// Wire types of the command surface. Member names are the back end's snake-case names.

export type FormatTag =
  "Plaintext" | "Markdown" | "Csv" | "Json" | "Yaml" | "Fountain" | "Ini" | "Code";

export interface TocEntry {
  level: number;
  text: string;
  id: string;
}
export interface Frontmatter {
  title: string | null;
  date: string | null;
  tags: string[];
}
export type FountainElement =
  | { type: "SceneHeading"; content: { text: string; scene_number: string | null } }
  | { type: "Action"; content: { text: string } }
  | { type: "Character"; content: { name: string } }
  | { type: "Dialogue"; content: { text: string } }
  | { type: "Parenthetical"; content: { text: string } }
  | { type: "Transition"; content: { text: string } }
  | { type: "Note"; content: { text: string } }
  | { type: "PageBreak" };
export interface IniEntry {
  key: string;
  value: string;
  comment: string | null;
}
export interface IniSection {
  name: string;
  entries: IniEntry[];
}

export type ParsedContent =
  | { format: "Plaintext"; data: { text: string; line_count: number; encoding: string } }
  | { format: "Markdown"; data: { html: string; toc: TocEntry[]; frontmatter: Frontmatter | null } }
  | {
      format: "Csv";
      data: {
        headers: string[];
        rows: string[][];
        row_count: number;
        column_count: number;
        cells_truncated?: boolean;
      };
    }
  | { format: "Json"; data: { raw: string; size_bytes: number; depth: number } }
  | { format: "Yaml"; data: { raw: string; documents: number } }
  | {
      format: "Fountain";
      data: {
        title_page: Record<string, string>;
        elements: FountainElement[];
        scene_count: number;
        page_estimate: number;
      };
    }
  | { format: "Ini"; data: { sections: IniSection[]; global: IniEntry[] } }
  | { format: "Code"; data: { language: string; raw: string; line_count: number } };

export interface FormatInfo {
  id: string;
  name: string;
  extensions: string[];
  icon: string;
}

export interface TreeNode {
  name: string;
  path: string;
  is_dir: boolean;
  children: TreeNode[];
  format_id: string | null;
  preview: string | null;
}

export type IslandPosition = "Bottom" | "Top" | "Left" | "Right";

export interface DirectoryConfig {
  path: string;
  enabled_formats: string[] | null;
}
export interface QuirenConfig {
  directories: DirectoryConfig[];
  defaults: { enabled_formats: string[] };
  appearance: {
    theme: string;
    font: string;
    font_size: number;
    vibrancy: boolean;
    board_opacity: number;
    board_follows: string;
    quick_selector_themes: string[];
  };
  layout: {
    left_sidebar_width: number;
    right_sidebar_width: number;
    island_position: IslandPosition;
    left_sidebar_visible: boolean;
    right_sidebar_visible: boolean;
    bottom_bar_height: number;
    sheet_radius: number;
    sidebar_footer_height: number;
  };
  onboarded: boolean;
  load_remote_images: boolean;
}

export type SortDirection = "Asc" | "Desc";
export interface ViewState {
  scroll_position: number;
  collapsed_keys: string[];
  column_widths: number[] | null;
  sort_column: number | null;
  sort_direction: SortDirection | null;
}
export interface CoverData {
  color: string | null;
  image: string | null;
  gradient: string | null;
}
export interface Sidecar {
  version: number;
  view: ViewState | null;
  annotations: unknown[];
  cover: CoverData | null;
}

export interface LibraryEntry {
  path: string;
  name: string;
  format_id: string | null;
  last_opened: string | null;
  open_count: number;
  pinned: boolean;
}

export interface FileEvent {
  kind: "Created" | "Changed" | "Removed";
  path: string;
}

// The result record every binding answers with.
export type CommandResult<T> = { status: "ok"; data: T } | { status: "error"; error: string };

// A colour theme as the page and the custom-themes store know it.
export type ThemeMode = "dark" | "light";

export interface Theme {
  id: string;
  name: string;
  mode: ThemeMode;
  builtin: boolean;
  // Imported themes may lack tokens or carry extra ones; both are tolerated.
  colors: Record<string, string>;
}
