// Path helpers for document paths. Paths are kept exactly as the back end gave them;
// names are taken by splitting at both "/" and "\".

export function lastSegment(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

// The folder part of a path and the separator it uses, so that resolved paths keep the
// document's own style ("C:\docs" stays with backslashes, "/home/x" with slashes).
export function splitFolder(path: string): { folder: string; sep: string } {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const sep = path.includes("\\") && !path.includes("/") ? "\\" : "/";
  return { folder: cut >= 0 ? path.slice(0, cut) : "", sep };
}

// Joins a relative reference (already URL-decoded) onto a folder, folding "." and "..".
// ".." never climbs above the root of the folder's path.
export function joinRelative(folder: string, relative: string, sep: string): string {
  const isWinDrive = /^[A-Za-z]:$/.test(folder.split(/[\\/]/)[0] ?? "");
  const rooted = folder.startsWith("/") || folder.startsWith("\\");
  const base = folder.split(/[\\/]/).filter((p) => p.length > 0);
  const head = isWinDrive ? base.shift()! : null;
  for (const part of relative.split(/[\\/]/)) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (base.length > 0) base.pop();
      continue;
    }
    base.push(part);
  }
  const body = base.join(sep);
  if (head !== null) return head + sep + body;
  return (rooted ? sep : "") + body;
}
