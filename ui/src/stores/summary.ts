// The one-line summary in the sheet footer and the title shown above the sheet.
import type { ParsedContent } from "../commands/types";
import { fileStem } from "./paths";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function formatByteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function documentSummary(content: ParsedContent | null, locale?: string): string {
  if (!content) return "";
  switch (content.format) {
    case "Plaintext":
      return `${content.data.line_count} lines · ${content.data.encoding}`;
    case "Markdown":
      return `${content.data.toc.length} headings`;
    case "Csv":
      return `${content.data.row_count.toLocaleString(locale)} rows · ${content.data.column_count} cols`;
    case "Json":
      return `depth ${content.data.depth} · ${formatByteSize(content.data.size_bytes)}`;
    case "Yaml":
      return plural(content.data.documents, "doc");
    case "Fountain":
      return `${content.data.scene_count} scenes · ~${content.data.page_estimate}pp`;
    case "Ini":
      return plural(
        content.data.sections.length + (content.data.global.length > 0 ? 1 : 0),
        "section",
      );
    case "Code":
      return `${content.data.language} · ${content.data.line_count} lines`;
    default:
      return "";
  }
}

export function documentTitle(path: string | null, content: ParsedContent | null): string {
  if (!path) return "Library";
  if (content?.format === "Markdown") {
    const title = content.data.frontmatter?.title;
    if (title) return title;
  }
  return fileStem(path);
}
