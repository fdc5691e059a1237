// A .quiren package (a document with its reading state and images) opened from outside: it is
// unpacked into a folder the reader picks, the folder joins the workspace unless it already
// lies inside it, and the document opens.
import * as bind from "../commands/bindings";
import { hostKind } from "../commands/transport";
import { settings } from "../stores/app";
import { openDocument } from "../stores/actions";
import { addDirectory, refreshTree } from "../stores/workspace";
import { get } from "svelte/store";
import { pickFolders } from "./folder-picker";

export function isQuirenPackage(path: string): boolean {
  return /\.quiren$/i.test(path);
}

// Only the desktop app unpacks: the browser host writes no folder the page names.
export function canUnpackPackages(): boolean {
  return hostKind() === "desktop";
}

function insideWorkspace(folder: string): boolean {
  return get(settings).directories.some(
    (d) => folder === d.path || folder.startsWith(d.path.endsWith("/") ? d.path : `${d.path}/`),
  );
}

export type UnpackOutcome =
  { kind: "opened"; document: string } | { kind: "cancelled" } | { kind: "failed"; error: string };

export async function unpackPackage(path: string): Promise<UnpackOutcome> {
  const [dest] = await pickFolders();
  if (!dest) return { kind: "cancelled" };
  let document: string;
  try {
    const reply = await bind.importQuiren(path, dest);
    if (reply.status !== "ok") return { kind: "failed", error: reply.error };
    document = reply.data.path;
  } catch (e) {
    return { kind: "failed", error: e instanceof Error ? e.message : String(e) };
  }
  if (!insideWorkspace(dest)) await addDirectory(dest);
  await refreshTree();
  await openDocument(document);
  return { kind: "opened", document };
}
