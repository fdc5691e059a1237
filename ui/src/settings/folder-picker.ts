// The native folder picker, adding every chosen folder to the workspace.
import { shell } from "../commands/transport";
import { addDirectory, isFolder, refreshTree } from "../stores/workspace";

// Only folders come back. A native picker offers nothing else, but the browser host's picker is
// a typed path, and a mistyped one would otherwise join the workspace as a folder that never shows.
export async function pickFolders(): Promise<string[]> {
  let chosen: string[];
  try {
    chosen = (await shell()?.openDirectories()) ?? [];
  } catch {
    return [];
  }
  const folders: string[] = [];
  for (const path of chosen) if (await isFolder(path)) folders.push(path);
  return folders;
}

export async function addPickedFolders(): Promise<void> {
  const chosen = await pickFolders();
  if (!chosen.length) return;
  for (const path of chosen) await addDirectory(path);
  await refreshTree();
}
