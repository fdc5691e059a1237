// One operation per back-end command. Each answers with a result record; an error reply is
// `status: "error"`, while a failure of the bridge itself is thrown to the caller.
import { invoke } from "./transport";
import type {
  CommandResult,
  CsvOpenResult,
  CsvRowsArgs,
  CsvRowsResult,
  JsonFolding,
  JsonLinesResult,
  JsonOpenResult,
  JsonOrder,
  JsonSearchResult,
  TextLinesResult,
  TextOpenResult,
  TextSearchResult,
  EncodingGuess,
  SearchWorkspaceArgs,
  WorkspaceSearchResult,
  FormatInfo,
  LibraryEntry,
  ParsedContent,
  QuirenConfig,
  Screenplay,
  Sidecar,
  Theme,
  TreeNode,
} from "./types";

async function call<T>(name: string, args?: Record<string, unknown>): Promise<CommandResult<T>> {
  try {
    return { status: "ok", data: (await invoke(name, args)) as T };
  } catch (e) {
    if (typeof e === "string") return { status: "error", error: e };
    throw e;
  }
}

// A big JSON file comes back without its text: the view reads its lines with json_lines.
export const openFile = (path: string) =>
  call<ParsedContent>("open_file", { path, json_window: true });
// The JSON document laid out like open_file's Json result, with members in the file's order.
export const jsonFileOrder = (path: string) =>
  call<{ raw: string; size_bytes: number; depth: number }>("json_file_order", { path });
export const parseScreenplay = (path: string) => call<Screenplay>("parse_screenplay", { path });
export const openWelcome = () => call<[string, ParsedContent]>("open_welcome");
export const scanDirectory = (path: string) => call<TreeNode[]>("scan_directory", { path });
export const getSettings = () => call<QuirenConfig>("get_settings");
export const updateSettings = (newConfig: QuirenConfig) =>
  call<null>("update_settings", { newConfig });
export const listFormats = () => call<FormatInfo[]>("list_formats");
export const setVibrancy = (enabled: boolean) => call<null>("set_vibrancy", { enabled });
export const getFileMetadata = (path: string) => call<unknown>("get_file_metadata", { path });
export const recordFileOpen = (path: string) => call<null>("record_file_open", { path });
export const getSidecar = (path: string) => call<Sidecar | null>("get_sidecar", { path });
export const saveSidecar = (path: string, sidecar: Sidecar) =>
  call<null>("save_sidecar", { path, sidecar });
export const getRecentFiles = (limit: number) =>
  call<LibraryEntry[]>("get_recent_files", { limit });
export const getPinnedFiles = () => call<LibraryEntry[]>("get_pinned_files");
export const togglePin = (path: string) => call<boolean>("toggle_pin", { path });
export const forgetLibraryEntry = (path: string) => call<boolean>("forget_library_entry", { path });
export const getHomeDir = () => call<{ path: string }>("get_home_dir");
export const revealInFinder = (path: string) => call<null>("reveal_in_finder", { path });
export const exportHtml = (path: string, themeJson: string | null) =>
  call<string>("export_html", { path, themeJson });
export const printDocument = (path: string, themeJson: string | null) =>
  call<string>("print_document", { path, themeJson });
// The packages are written by the back end to `dest`; the web host hands the bytes back as
// `download` (base64) instead, for the page to save.
export interface PackageWritten {
  path: string;
  bytes: number;
  download?: string;
}
export const exportEpub = (path: string, dest: string) =>
  call<PackageWritten>("export_epub", { path, dest });
export const getCustomThemes = () => call<unknown[]>("get_custom_themes");
export const saveCustomThemes = (themes: Theme[]) => call<null>("save_custom_themes", { themes });
export const exportQuiren = (path: string, dest: string) =>
  call<PackageWritten>("export_quiren", { path, dest });
export const importQuiren = (path: string, dest: string) =>
  call<{ path: string; files: string[] }>("import_quiren", { path, dest });

// Reading essentials: encodings and full-text search.
export const openFileAs = (path: string, encoding: string) =>
  call<ParsedContent>("open_file_as", { path, encoding });
export const detectEncoding = (path: string) => call<EncodingGuess>("detect_encoding", { path });
export const searchWorkspace = (args: SearchWorkspaceArgs) =>
  call<WorkspaceSearchResult>("search_workspace", { ...args });

// The windowed JSON view: lay a document out, read its shown lines, find, locate and name nodes.
export const jsonOpen = (path: string, order: JsonOrder) =>
  call<JsonOpenResult>("json_open", { path, order });
export const jsonLines = (
  args: { path: string; order: JsonOrder; start: number; count: number } & JsonFolding,
) => call<JsonLinesResult>("json_lines", { ...args });
export const jsonLocate = (args: { path: string; order: JsonOrder; line: number } & JsonFolding) =>
  call<{ blocks: number[]; at: number; total: number }>("json_locate", { ...args });
export const jsonSearch = (args: {
  path: string;
  order: JsonOrder;
  query: string;
  case_sensitive: boolean;
}) => call<JsonSearchResult>("json_search", { ...args });
export const jsonNode = (path: string, order: JsonOrder, line: number) =>
  call<{ segments: (string | number)[]; value: string; cut: boolean }>("json_node", {
    path,
    order,
    line,
  });
export const jsonFindPath = (path: string, order: JsonOrder, segments: (string | number)[]) =>
  call<{ line: number }>("json_find_path", { path, order, segments });

// The windowed CSV table: index a file, then read it a window at a time in any order.
export const csvOpen = (path: string) => call<CsvOpenResult>("csv_open", { path });
export const csvRows = (args: CsvRowsArgs) => call<CsvRowsResult>("csv_rows", { ...args });

// The windowed text view: index a text file, read a window of its lines, search all of them.
export const textOpen = (path: string) => call<TextOpenResult>("text_open", { path });
export const textLines = (path: string, start: number, count: number) =>
  call<TextLinesResult>("text_lines", { path, start, count });
export const textSearch = (path: string, query: string, caseSensitive: boolean) =>
  call<TextSearchResult>("text_search", { path, query, case_sensitive: caseSensitive });
