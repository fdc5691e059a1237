// The YAML view's document tabs and its "Keys"/"Documents" context.
import type { SidebarItem } from "../stores/app";

// A document start as the YAML reader sees it: "---" at the start of a line followed by white
// space or nothing, whatever else the line holds ("--- # note", "--- |", "--- !tag").
const START = /^---(?:[ \t]|$)/;
const BARE_START = /^---[ \t]*$/;

function isPreamble(line: string): boolean {
  const t = line.trim();
  return t === "" || t.startsWith("#") || line.startsWith("%");
}

// The line each document begins on, as the back end counts them: every document start, plus
// the first line when content precedes the first start. A comments-only preamble belongs to
// the first document, so it never becomes a tab of its own.
export function yamlDocumentStarts(lines: readonly string[]): number[] {
  const starts: number[] = [];
  let contentBefore = false;
  lines.forEach((raw, i) => {
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    const text = i === 0 && line.startsWith("\uFEFF") ? line.slice(1) : line;
    if (START.test(text)) starts.push(i);
    else if (starts.length === 0 && !isPreamble(text)) contentBefore = true;
  });
  if (starts.length === 0) return [0];
  if (contentBefore) starts.unshift(0);
  else starts[0] = 0; // the preamble joins the first document
  return starts;
}

// The texts of the documents, one per tab: the whole text for one document; otherwise each
// document's lines, without a leading bare "---" line and without blank lines around it. An
// empty document is a tab of its own (the reader counts it), shown empty.
export function splitYamlDocuments(raw: string, documents: number): string[] {
  if (documents <= 1) return [raw];
  const lines = raw.split("\n");
  const starts = yamlDocumentStarts(lines);
  return starts.map((start, k) => {
    const piece = lines.slice(start, starts[k + 1] ?? lines.length);
    while (piece.length > 0 && piece[0]!.trim() === "") piece.shift();
    if (piece.length > 0 && BARE_START.test(piece[0]!.replace(/\r$/, ""))) piece.shift();
    while (piece.length > 0 && piece[0]!.trim() === "") piece.shift();
    return piece.join("\n").trimEnd();
  });
}

// With several documents the panel lists one entry per tab. The count of separator lines is one
// short of the tabs when the first document has no "---" of its own, and every tab must be
// reachable from the panel; with no tabs at all the count itself is listed.
export function yamlContext(
  raw: string,
  documents: number,
  tabs = 0,
): { title: string; items: SidebarItem[] } {
  if (documents > 1) {
    const n = tabs > 1 ? tabs : documents;
    const items = Array.from({ length: n }, (_, i) => ({
      id: String(i),
      label: `Document ${i + 1}`,
    }));
    return { title: "Documents", items };
  }
  const items: SidebarItem[] = [];
  for (const line of raw.split("\n")) {
    if (!/^[A-Za-z_]/.test(line)) continue;
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    const key = line.slice(0, colon).trim();
    items.push({ id: key, label: key });
  }
  return { title: "Keys", items };
}
