// The "Table of Contents" context a Markdown document publishes: items, card title and facts.
import type { Frontmatter, TocEntry } from "../commands/types";
import type { SidebarItem } from "../stores/app";
import { fileStem } from "./doc-path";

// Words of the rendered body: tags removed, the rest split at runs of white space.
export function countWords(html: string): number {
  const text = html.replace(/<[^>]*>/g, " ");
  let count = 0;
  for (const piece of text.split(/\s+/)) if (piece.length > 0) count++;
  return count;
}

export function documentTitle(frontmatter: Frontmatter | null, filePath: string | null): string {
  const title = frontmatter?.title;
  if (title) return title;
  const stem = filePath ? fileStem(filePath) : "";
  return stem || "Untitled";
}

export function documentMeta(
  html: string,
  toc: TocEntry[],
  frontmatter: Frontmatter | null,
  locale?: string,
): Record<string, string> {
  const meta: Record<string, string> = {
    Headings: String(toc.length),
    Words: "~" + countWords(html).toLocaleString(locale),
  };
  if (frontmatter?.date) meta.Date = frontmatter.date;
  if (frontmatter && frontmatter.tags.length > 0) meta.Tags = frontmatter.tags.join(", ");
  return meta;
}

export function tocItems(toc: TocEntry[]): SidebarItem[] {
  return toc.map((entry) => ({ id: entry.id, label: entry.text, level: entry.level - 1 }));
}
