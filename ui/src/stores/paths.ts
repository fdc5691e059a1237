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
