// Workspace folders, the tree built from them, the library lists and file events.
import { get } from "svelte/store";
import * as bind from "../commands/bindings";
import { listen } from "../commands/transport";
import type { FileEvent, TreeNode } from "../commands/types";
import { currentContent, currentFile, pinnedFiles, recentFiles, settings, tree } from "./app";
import { coalesced } from "./coalesce";
import { fileName } from "./paths";

export const RECENT_LIMIT = 20;
// Events closer together than this share one tree scan.
export const TREE_REFRESH_DELAY_MS = 150;
// Saves that rename or re-create a file report it gone for a moment; it is looked for again
// after this long before the document is given up.
export const REMOVAL_RECHECK_MS = 300;
const RELOAD_DELAY_MS = 50;

async function writeSettings(): Promise<void> {
  try {
    await bind.updateSettings(get(settings));
  } catch {
    // The running page keeps the change.
  }
}

export async function addDirectory(path: string): Promise<void> {
  const config = get(settings);
  if (config.directories.some((d) => d.path === path)) return;
  settings.set({
    ...config,
    directories: [...config.directories, { path, enabled_formats: null }],
  });
  await writeSettings();
}

export async function removeDirectory(path: string): Promise<void> {
  const config = get(settings);
  settings.set({ ...config, directories: config.directories.filter((d) => d.path !== path) });
  await writeSettings();
}

// Folders are scanned one after the other and the tree is published once, at the end.
export async function refreshTree(): Promise<void> {
  const roots: TreeNode[] = [];
  for (const dir of get(settings).directories) {
    try {
      const reply = await bind.scanDirectory(dir.path);
      if (reply.status !== "ok") continue;
      roots.push({
        name: fileName(dir.path),
        path: dir.path,
        is_dir: true,
        children: reply.data,
        format_id: null,
        preview: null,
      });
    } catch {
      // An unreachable folder is simply absent.
    }
  }
  tree.set(roots);
}

export async function reloadCurrentFile(): Promise<void> {
  const path = get(currentFile);
  if (!path) return;
  try {
    const reply = await bind.openFile(path);
    if (reply.status === "ok" && get(currentFile) === path) currentContent.set(reply.data);
  } catch {
    closeCurrent(path);
  }
}

function closeCurrent(path: string): void {
  if (get(currentFile) !== path) return;
  currentFile.set(null);
  currentContent.set(null);
}

// Only "no such file" (or a folder on the way that vanished) means the document is gone; a
// file that exists but cannot be read or parsed right now keeps its last good render.
export function isMissingFileError(message: string): boolean {
  return /\(os error (2|20)\)/.test(message);
}

let removedPath: string | null = null;

// A folder moved away as a whole is reported by its own path only, not by the files inside it.
function isSameOrInside(path: string, folder: string): boolean {
  return path === folder || path.startsWith(folder + "/") || path.startsWith(folder + "\\");
}

// The current document was reported removed: look for it once more before leaving it, since
// an editor saving by rename or by delete-and-create puts a new file under the same name.
async function recheckRemoved(): Promise<void> {
  const path = removedPath;
  removedPath = null;
  if (!path || get(currentFile) !== path) return;
  try {
    const reply = await bind.openFile(path);
    if (get(currentFile) !== path) return;
    if (reply.status === "ok") currentContent.set(reply.data);
    else if (isMissingFileError(reply.error)) closeCurrent(path);
  } catch {
    closeCurrent(path);
  }
}

let requestTreeRefresh = coalesced(refreshTree, TREE_REFRESH_DELAY_MS);
let requestReload = coalesced(reloadCurrentFile, RELOAD_DELAY_MS);
let requestRemovalCheck = coalesced(recheckRemoved, REMOVAL_RECHECK_MS);

// Resolves once the tree and the open document reflect the event. A burst of events shares
// the same scans, so a folder copy of a thousand files does not cost a thousand scans.
export async function handleFileEvent(event: FileEvent): Promise<void> {
  const work: Promise<void>[] = [];
  const current = get(currentFile);
  if (current && event.kind === "Removed" && isSameOrInside(current, event.path)) {
    removedPath = current;
    work.push(requestRemovalCheck());
  } else if (event.path === current) {
    // "Created" for the open path is a save that replaced the file.
    work.push(requestReload());
  }
  if (event.kind === "Created" || event.kind === "Removed") work.push(requestTreeRefresh());
  await Promise.all(work);
}

let unlisten: (() => void) | null = null;

export async function listenFileEvents(): Promise<void> {
  if (unlisten) return;
  try {
    unlisten = await listen("file_event", (payload) => {
      if (isFileEvent(payload)) void handleFileEvent(payload);
    });
  } catch {
    unlisten = null;
  }
}

function isFileEvent(value: unknown): value is FileEvent {
  const v = value as FileEvent | null;
  return (
    !!v &&
    typeof v.path === "string" &&
    (v.kind === "Created" || v.kind === "Changed" || v.kind === "Removed")
  );
}

export function stopFileEvents(): void {
  unlisten?.();
  unlisten = null;
}

// Test seam: fresh coalescing state, so one test's pending runs never leak into the next.
export function resetFileEventsForTests(): void {
  stopFileEvents();
  removedPath = null;
  requestTreeRefresh = coalesced(refreshTree, TREE_REFRESH_DELAY_MS);
  requestReload = coalesced(reloadCurrentFile, RELOAD_DELAY_MS);
  requestRemovalCheck = coalesced(recheckRemoved, REMOVAL_RECHECK_MS);
}

export async function loadLibraryLists(): Promise<void> {
  const [recent, pinned] = await Promise.allSettled([
    bind.getRecentFiles(RECENT_LIMIT),
    bind.getPinnedFiles(),
  ]);
  if (recent.status === "fulfilled" && recent.value.status === "ok")
    recentFiles.set(recent.value.data);
  if (pinned.status === "fulfilled" && pinned.value.status === "ok")
    pinnedFiles.set(pinned.value.data);
}

// Pins or unpins a document and brings the library lists up to date.
export async function togglePinned(path: string): Promise<void> {
  if (!path) return;
  try {
    await bind.togglePin(path);
  } catch {
    return;
  }
  await loadLibraryLists();
}

// Whether a document is still where the library remembers it. The metadata of a path with no
// file behind it has no times at all (every file on disk has a modification time); an error
// other than "no such file" leaves the document counted as there.
export async function documentExists(path: string): Promise<boolean> {
  try {
    const reply = await bind.getFileMetadata(path);
    if (reply.status !== "ok") return !isMissingFileError(reply.error);
    const meta = reply.data as { modified?: unknown; created?: unknown } | null;
    return !!meta && (meta.modified != null || meta.created != null);
  } catch {
    return true;
  }
}

export async function forgetDocument(path: string): Promise<void> {
  try {
    await bind.forgetLibraryEntry(path);
  } catch {
    return;
  }
  await loadLibraryLists();
}

// --- Drops -----------------------------------------------------------------------------------

// The shell hands dropped files and folders to the page with their file-system paths.
export interface DropPayload {
  paths: string[];
}

export async function onShellDrop(callback: (paths: string[]) => void): Promise<() => void> {
  try {
    return await listen("quiren:drop", (payload) => {
      const paths = (payload as DropPayload | null)?.paths;
      if (Array.isArray(paths))
        callback(paths.filter((p): p is string => typeof p === "string" && p.length > 0));
    });
  } catch {
    return () => {};
  }
}

// A path counts as a folder when it can be scanned as one; without a back end nothing does.
export async function isFolder(path: string): Promise<boolean> {
  try {
    return (await bind.scanDirectory(path)).status === "ok";
  } catch {
    return false;
  }
}

// Dropped folders join the workspace; when only files were dropped, the first one is opened.
export async function addDroppedPaths(
  paths: string[],
  open: (path: string) => Promise<unknown>,
): Promise<void> {
  const files: string[] = [];
  let added = false;
  for (const path of paths) {
    if (await isFolder(path)) {
      await addDirectory(path);
      added = true;
    } else {
      files.push(path);
    }
  }
  if (added) await refreshTree();
  else if (files.length) await open(files[0]);
}
