// What a link or an image source inside a rendered Markdown document points at, and how
// the reader follows it. Relative references resolve against the document's own folder.
import { hostResourceUrl } from "../commands/resources";
import { decodePathEscapes, joinRelative, lastSegment, splitFolder } from "./doc-path";

// Extensions the reader opens itself (the format registry's list); any other local link is
// left alone rather than handed to some unknown program.
export const READER_EXTENSIONS: ReadonlySet<string> = new Set(
  (
    "txt text log md markdown mdown mkd csv tsv json jsonl geojson yaml yml fountain spmd " +
    "ini cfg conf properties env rs js jsx ts tsx mjs cjs py pyi go java kt kts c h cpp cxx " +
    "cc hpp hxx cs swift rb php sh bash zsh fish sql css scss sass less html htm xml xhtml " +
    "svg dart lua r pl pm ex exs erl hs scala zig toml dockerfile makefile proto graphql gql " +
    "vim el clj cljs rkt"
  ).split(" "),
);

// The host serves local images to the page from this route, for image types only.
export const DOC_IMAGE_ROUTE = "/_doc-image";

export type LinkTarget =
  | { kind: "anchor"; id: string }
  | { kind: "external"; url: string }
  | { kind: "document"; path: string; anchor: string | null }
  | { kind: "none" };

const SCHEME = /^([a-z][a-z0-9+.-]*):/i;
const WINDOWS_ABSOLUTE = /^[a-z]:[\\/]/i;
const EXTERNAL_SCHEMES = new Set(["http", "https", "mailto"]);

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text; // a stray "%" is taken literally
  }
}

// The same for a path, where escapes may also spell the bytes of a name that is not UTF-8.
function decodePath(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return decodePathEscapes(text) ?? text;
  }
}

function extensionOf(path: string): string {
  const name = lastSegment(path);
  const dot = name.lastIndexOf(".");
  return dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
}

// A file: URL's path ("file:///home/a.md" → "/home/a.md", "file:///C:/a.md" → "C:/a.md").
function fileUrlPath(url: string): string {
  let rest = url.replace(/^file:\/\/[^/]*/i, "");
  rest = decodePath(rest.split(/[?#]/)[0] ?? "");
  if (/^\/[a-z]:[\\/]/i.test(rest)) rest = rest.slice(1);
  return rest;
}

// Splits "a/b.md?x#frag" into its decoded path and decoded fragment (or null).
function splitReference(ref: string): { path: string; fragment: string | null } {
  const hash = ref.indexOf("#");
  const fragment = hash >= 0 ? decode(ref.slice(hash + 1)) : null;
  const beforeHash = hash >= 0 ? ref.slice(0, hash) : ref;
  const q = beforeHash.indexOf("?");
  return { path: decodePath(q >= 0 ? beforeHash.slice(0, q) : beforeHash), fragment };
}

// Resolves a local reference (relative, rooted or a Windows absolute path) against the folder
// of the document; null when there is no document path to resolve against.
export function resolveLocal(docPath: string | null, path: string): string | null {
  if (WINDOWS_ABSOLUTE.test(path)) {
    return joinRelative(path.slice(0, 2), path.slice(3), path.includes("/") ? "/" : "\\");
  }
  if (path.startsWith("/") || path.startsWith("\\")) return joinRelative(path[0]!, path, path[0]!);
  if (docPath === null) return null;
  const { folder, sep } = splitFolder(docPath);
  return joinRelative(folder, path, sep);
}

export function classifyLink(href: string | null, docPath: string | null): LinkTarget {
  const ref = (href ?? "").trim();
  if (ref === "") return { kind: "none" };
  if (ref.startsWith("#")) return { kind: "anchor", id: decode(ref.slice(1)) };
  if (ref.startsWith("//")) return { kind: "external", url: "https:" + ref };

  let localPath: string | null;
  let fragment: string | null;
  const scheme = SCHEME.exec(ref)?.[1]?.toLowerCase();
  if (scheme && !WINDOWS_ABSOLUTE.test(ref)) {
    if (EXTERNAL_SCHEMES.has(scheme)) return { kind: "external", url: ref };
    if (scheme !== "file") return { kind: "none" };
    localPath = fileUrlPath(ref);
    const hash = ref.indexOf("#");
    fragment = hash >= 0 ? decode(ref.slice(hash + 1)) : null;
  } else {
    const parts = splitReference(ref);
    fragment = parts.fragment;
    localPath = parts.path === "" ? docPath : resolveLocal(docPath, parts.path);
  }
  if (localPath === null) return { kind: "none" };
  if (localPath === docPath) return fragment ? { kind: "anchor", id: fragment } : { kind: "none" };
  if (!READER_EXTENSIONS.has(extensionOf(localPath))) return { kind: "none" };
  return { kind: "document", path: localPath, anchor: fragment };
}

// The URL an <img> should load. Remote and inline images stay as written; local sources are
// fetched through the host's image route. Null means "do not load" (no document folder to
// resolve against, or a scheme the reader does not load).
export function resolveImageUrl(docPath: string | null, src: string): string | null {
  const ref = src.trim();
  if (ref === "") return null;
  if (ref.startsWith("//")) return "https:" + ref;
  const scheme = SCHEME.exec(ref)?.[1]?.toLowerCase();
  let local: string | null;
  if (scheme && !WINDOWS_ABSOLUTE.test(ref)) {
    if (scheme === "http" || scheme === "https" || scheme === "data") return ref;
    if (scheme !== "file") return null;
    local = fileUrlPath(ref);
  } else {
    local = resolveLocal(docPath, splitReference(ref).path);
  }
  if (local === null || local === "") return null;
  return hostResourceUrl(`${DOC_IMAGE_ROUTE}?path=${encodeURIComponent(local)}`);
}
