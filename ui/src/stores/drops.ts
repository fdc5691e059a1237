// File-system paths carried by a drop inside the page. The web view hands dropped files over as
// file:// addresses in the URI list; an item without one has no usable path and is left out.
export function pathsFromUriList(uriList: string): string[] {
  const paths: string[] = [];
  for (const line of uriList.split(/\r?\n/)) {
    const uri = line.trim();
    if (!uri || uri.startsWith("#")) continue;
    let url: URL;
    try {
      url = new URL(uri);
    } catch {
      continue;
    }
    if (url.protocol !== "file:" || (url.host && url.host !== "localhost")) continue;
    let path: string;
    try {
      path = decodeURIComponent(url.pathname);
    } catch {
      continue;
    }
    if (path.length > 1 && path.endsWith("/")) path = path.slice(0, -1);
    if (path) paths.push(path);
  }
  return paths;
}

// Appends the paths not yet chosen, keeping the order of first choice.
export function withFolders(selected: string[], added: string[]): string[] {
  const out = [...selected];
  for (const p of added) if (!out.includes(p)) out.push(p);
  return out;
}
