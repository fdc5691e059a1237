// Workspace folders, the tree built from them, the library lists and file events.
import { get } from "svelte/store";
import * as bind from "../commands/bindings";
import { listen } from "../commands/transport";
import type { FileEvent, TreeNode } from "../commands/types";
import { currentContent, currentFile, pinnedFiles, recentFiles, settings, tree } from "./app";
import { fileName } from "./paths";

export const RECENT_LIMIT = 20;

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
  settings.set({ ...config, directories: [...config.directories, { path, enabled_formats: null }] });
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
      roots.push({ name: fileName(dir.path), path: dir.path, is_dir: true, children: reply.data, format_id: null, preview: null });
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
    currentFile.set(null);
    currentContent.set(null);
  }
}

export async function handleFileEvent(event: FileEvent): Promise<void> {
  const current = get(currentFile);
  if (event.kind === "Removed" && event.path === current) {
    currentFile.set(null);
    currentContent.set(null);
  }
  if (event.kind === "Changed" && event.path === current) await reloadCurrentFile();
  if (event.kind === "Created" || event.kind === "Removed") await refreshTree();
}

let unlisten: (() => void) | null = null;
let queue: Promise<void> = Promise.resolve();

export async function listenFileEvents(): Promise<void> {
  if (unlisten) return;
  try {
    unlisten = await listen("file_event", (payload) => {
      // Each event waits for the previous one's refresh.
      queue = queue.then(() => handleFileEvent(payload as FileEvent)).catch(() => {});
    });
  } catch {
    unlisten = null;
  }
}

export function stopFileEvents(): void {
  unlisten?.();
  unlisten = null;
}

export async function loadLibraryLists(): Promise<void> {
  const [recent, pinned] = await Promise.allSettled([bind.getRecentFiles(RECENT_LIMIT), bind.getPinnedFiles()]);
  if (recent.status === "fulfilled" && recent.value.status === "ok") recentFiles.set(recent.value.data);
  if (pinned.status === "fulfilled" && pinned.value.status === "ok") pinnedFiles.set(pinned.value.data);
}
