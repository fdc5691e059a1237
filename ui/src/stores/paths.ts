// Names from paths. Paths arrive exactly as the back end or the user gave them, with either
// separator, so both "/" and "\" split segments.

export function pathSegments(path: string): string[] {
  return path.split(/[\\/]/).filter((s) => s.length > 0);
}

export function fileName(path: string): string {
  const segments = pathSegments(path);
  return segments.length ? segments[segments.length - 1] : "";
}

// The name without its final extension; a name ending in "." keeps it, and a dot-file such as
// ".profile" has an empty stem like any other name whose only dot comes first.
export function fileStem(path: string): string {
  return stripExtension(fileName(path));
}

export function stripExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  if (dot < 0 || dot === name.length - 1) return name;
  return name.slice(0, dot);
}

// The folder holding a path: everything before the last separator.
export function parentPath(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? "" : path.slice(0, cut);
}

// A name cut in its middle to at most `max` characters ("quarterly-…-2024-03"), so that both
// its start and its end (often a date or a version) stay in sight. Counted in code points.
export function middleEllipsis(name: string, max: number): string {
  const chars = [...name];
  if (chars.length <= max || max < 3) return name;
  const keep = max - 1;
  const head = Math.floor(keep / 2); // the end, where dates and versions are, gets the odd one
  return chars.slice(0, head).join("") + "…" + chars.slice(chars.length - (keep - head)).join("");
}

// A file name inside a folder, with the folder's own separator ("\" for a Windows path).
export function joinPath(folder: string, name: string): string {
  const sep = folder.includes("\\") && !folder.includes("/") ? "\\" : "/";
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

// A path under the reader's home folder as a desktop shows it: "~" and what follows. Paths
// elsewhere, or any path when the home is unknown (empty), come back as they are.
export function homeRelative(path: string, home: string): string {
  const root = home.replace(/\/+$/, "");
  if (root === "") return path;
  if (path === root || path === root + "/") return "~";
  return path.startsWith(root + "/") ? "~" + path.slice(root.length) : path;
}
