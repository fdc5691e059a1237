// The YAML view's document tabs and its "Keys"/"Documents" context.
import type { SidebarItem } from "../stores/app";

const SEPARATOR = /^---\s*$/;

// The texts of the documents: the whole text for one document; otherwise the pieces between
// separator lines, each without a leading "---" line, trimmed, empty pieces dropped.
export function splitYamlDocuments(raw: string, documents: number): string[] {
  if (documents <= 1) return [raw];
  const pieces: string[] = [];
  let current: string[] = [];
  const flush = () => {
    const text = current.join("\n").trim();
    if (text !== "") pieces.push(text);
    current = [];
  };
  for (const line of raw.split("\n")) {
    if (SEPARATOR.test(line.replace(/\r$/, ""))) flush();
    else current.push(line);
  }
  flush();
  return pieces;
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
