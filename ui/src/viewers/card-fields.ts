// What a viewer publishes for the document card at the foot of the context panel: the file,
// a title and a few facts about the document in its own format's terms.
import type { ParsedContent } from "../commands/types";
import type { SidebarContext } from "../stores/app";
import { fileStem } from "../stores/paths";
import { formatByteSize } from "../stores/summary";

type CardFields = Pick<SidebarContext, "filePath" | "documentTitle" | "formatId" | "documentMeta">;

const FORMAT_LABELS: Record<ParsedContent["format"], string> = {
  Plaintext: "Text",
  Markdown: "Markdown",
  Csv: "CSV",
  Json: "JSON",
  Yaml: "YAML",
  Fountain: "Fountain",
  Ini: "INI",
  Code: "Code",
};

function meta(parsed: ParsedContent, locale?: string): Record<string, string> {
  const n = (v: number) => v.toLocaleString(locale);
  switch (parsed.format) {
    case "Plaintext":
      return { Lines: n(parsed.data.line_count), Encoding: parsed.data.encoding };
    case "Csv":
      return { Rows: n(parsed.data.row_count), Columns: n(parsed.data.column_count) };
    case "Json":
      return { Depth: n(parsed.data.depth), Size: formatByteSize(parsed.data.size_bytes) };
    case "Yaml":
      return { Documents: n(parsed.data.documents) };
    case "Fountain": {
      const rows: Record<string, string> = {
        Scenes: n(parsed.data.scene_count),
        Pages: `~${n(parsed.data.page_estimate)}`,
      };
      const author = parsed.data.title_page["Author"] ?? parsed.data.title_page["Authors"];
      if (author) rows.Author = author;
      return rows;
    }
    case "Ini":
      return {
        Sections: n(parsed.data.sections.length),
        "Global keys": n(parsed.data.global.length),
      };
    case "Code":
      return { Language: parsed.data.language, Lines: n(parsed.data.line_count) };
    case "Markdown":
      return {};
  }
}

function title(filePath: string, parsed: ParsedContent): string {
  if (parsed.format === "Fountain") {
    const t = parsed.data.title_page["Title"]?.trim();
    if (t) return t;
  }
  return fileStem(filePath);
}

// Nothing for a view without a file: the panel then shows no card.
export function cardFields(
  filePath: string | null,
  parsed: ParsedContent,
  locale?: string,
): CardFields {
  if (!filePath) return {};
  return {
    filePath,
    documentTitle: title(filePath, parsed) || undefined,
    formatId:
      parsed.format === "Code"
        ? parsed.data.language || FORMAT_LABELS.Code
        : FORMAT_LABELS[parsed.format],
    documentMeta: meta(parsed, locale),
  };
}
