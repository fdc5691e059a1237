// The native folder picker, adding every chosen folder to the workspace.
import { shell } from "../commands/transport";
import { addDirectory, refreshTree } from "../stores/workspace";

export async function pickFolders(): Promise<string[]> {
  try {
    return (await shell()?.openDirectories()) ?? [];
  } catch {
    return [];
  }
}

export async function addPickedFolders(): Promise<void> {
  const chosen = await pickFolders();
  if (!chosen.length) return;
  for (const path of chosen) await addDirectory(path);
  await refreshTree();
}
