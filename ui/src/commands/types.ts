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
// The full screenplay model of `parse_screenplay`. Text comes as runs: a run's styles are present
// only when set, and a note run is the writer's inline [[note]], never printed.
export interface ScreenplayRun {
  text: string;
  italic?: boolean;
  bold?: boolean;
  underline?: boolean;
  note?: boolean;
}
export interface ScreenplayCue {
  type: "Character";
  name: string;
  extensions: string[];
  dual: boolean;
  forced: boolean;
  page: number;
}
export type ScreenplayTextType =
  | "Action"
  | "Dialogue"
  | "Parenthetical"
  | "Transition"
  | "Centered"
  | "Lyric"
  | "Synopsis"
  | "Note";
export type ScreenplayElement =
  | {
      type: "SceneHeading";
      text: ScreenplayRun[];
      scene_number: string | null;
      forced: boolean;
      page: number;
    }
  | {
      type: ScreenplayTextType;
      text: ScreenplayRun[];
      forced: boolean;
      page: number;
      // Dialogue broken over a page end: its text page by page (absent when it stays on one).
      parts?: ScreenplayPart[];
    }
  | { type: "Section"; text: ScreenplayRun[]; level: number; forced: boolean; page: number }
  | ScreenplayCue
  | { type: "PageBreak"; page: number }
  | { type: "DualDialogue"; left: ScreenplayElement[]; right: ScreenplayElement[]; page: number };
export interface ScreenplayPart {
  page: number;
  text: ScreenplayRun[];
}
export interface ScreenplayTitleEntry {
  key: string;
  lines: ScreenplayRun[][];
}
export interface ScreenplayCharacter {
  name: string;
  speeches: number;
  lines: number;
}
export interface Screenplay {
  title_page: ScreenplayTitleEntry[];
  elements: ScreenplayElement[];
  scene_count: number;
  page_count: number;
  characters: ScreenplayCharacter[];
}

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
  | {
      format: "Plaintext";
      // `note`: why a document of another format is shown as plain text (a Markdown document
      // too slow to lay out).
      // Past a size the reply holds only the first lines (`truncated`, with the file's size in
      // `total_bytes`; `line_count` still counts the whole file): the view reads the rest
      // through text_lines.
      data: {
        text: string;
        line_count: number;
        encoding: string;
        note?: string;
        truncated?: boolean;
        total_bytes?: number;
      };
    }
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
  | { format: "Json"; data: JsonContent }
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
  | {
      format: "Code";
      data: {
        language: string;
        raw: string;
        line_count: number;
        truncated?: boolean;
        total_bytes?: number;
      };
    };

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
  // Kept only once chosen; absent in sidecars written before them.
  key_order?: "Sorted" | "File" | null;
  data_view?: "Text" | "Tree" | null;
  text_face?: "Mono" | "Reading" | null;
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

// detect_encoding: what a file that is not UTF-8 is likely written in.
export interface EncodingGuess {
  utf8: boolean;
  encoding: string | null;
  confidence: number | null;
}

export interface SearchWorkspaceArgs {
  query: string;
  roots?: string[];
  limit?: number;
  case_sensitive?: boolean;
  id?: number; // echoed in the "search_matches" events of this search
}

// One matching line; start/end are UTF-16 offsets of the first match in `text`.
export interface WorkspaceMatch {
  path: string;
  relative_path: string;
  line: number;
  text: string;
  start: number;
  end: number;
}

export interface WorkspaceSearchResult {
  query: string;
  matches: WorkspaceMatch[];
  files_searched: number;
  skipped_large: string[];
  skipped_invalid: string[];
  skipped_unreadable: string[];
  truncated: boolean;
  cancelled: boolean;
  size_limit: number;
  limit: number;
}

// The "search_matches" event: one file's matches while a search runs.
export interface SearchMatchesEvent {
  id: number | null;
  query: string;
  matches: WorkspaceMatch[];
}

// A JSON document: its pretty-printed text, or for a big file opened for the windowed view an
// empty text and `windowed`, its lines then served by json_lines.
export interface JsonContent {
  raw: string;
  size_bytes: number;
  depth: number;
  windowed?: boolean;
  line_count?: number;
}

// The windowed JSON view: the back end lays the document out and serves its lines.
export type JsonOrder = "sorted" | "file";
export interface JsonFolding {
  expand_all: boolean;
  choices: [number, boolean][]; // blocks opened or closed by hand, by line
}
export interface JsonOpenResult {
  line_count: number;
  size_bytes: number;
  depth: number;
  order: JsonOrder;
  keys: { id: string; label: string; badge: string; line: number }[];
  keys_cut: boolean;
}
export interface JsonWindowLine {
  line: number; // the line in the whole layout
  depth: number;
  kind: "scalar" | "object" | "array" | "empty_object" | "empty_array" | "close";
  part?: 1; // the closing line an open empty block adds
  text?: string; // the line as laid out, without indentation and final comma
  key?: string | null;
  value?: string; // a scalar's JSON text
  array?: boolean;
  count?: number;
  open?: boolean;
  close?: number;
}
export interface JsonLinesResult {
  start: number;
  total: number; // lines shown under the folding
  line_count: number;
  lines: JsonWindowLine[];
}
export interface JsonSearchResult {
  matches: { line: number; start: number; end: number }[];
  truncated: boolean;
}

// The windowed CSV table: csv_open indexes the file, csv_rows answers a window of it.
export interface CsvColumn {
  name: string;
  type: "number" | "text";
}
export interface CsvOpenResult {
  columns: CsvColumn[];
  row_count: number;
  delimiter: string;
}
export interface CsvSortArg {
  column: number;
  direction: SortDirection;
}
export interface CsvCondition {
  column: number;
  op: "contains" | "equals" | "range";
  value?: string;
  min?: number | null;
  max?: number | null;
}
export interface CsvRowsArgs {
  path: string;
  start: number;
  count: number;
  sort?: CsvSortArg;
  filter?: CsvCondition[];
}
// The windowed text view: text_open indexes the file, text_lines answers a window of its
// lines, text_search finds a query in all of them.
export interface TextOpenResult {
  line_count: number;
  total_bytes: number;
  encoding: string;
}
export interface TextLinesResult {
  start: number;
  lines: string[]; // without their line ends
  cut: number[]; // places in `lines` of lines shortened to what one line carries
  line_count: number;
}
export interface TextSearchResult {
  lines: number[]; // match k is in line lines[k] (0-based) …
  ordinals: number[]; // … and is match number ordinals[k] of that line
  more: boolean; // the search stopped at its limit
}

export interface CsvRowsResult {
  start: number;
  rows: string[][];
  indices: number[]; // each row's place in the file
  total: number; // rows in this order, after the filter
  row_count: number; // every row of the file
  cells_truncated?: boolean; // a cell of these rows was cut to its first 64 KB
}
