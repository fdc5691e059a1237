// Which icon stands for a format in the tree and on cards. Formats without an icon of their
// own, plain text among them, share the document icon.
import { Braces, Clapperboard, Code, FileText, Settings, Table } from "@lucide/svelte";

export type IconKind = "document" | "table" | "screenplay" | "settings" | "code" | "structured";

export function formatIconKind(formatId: string | null | undefined): IconKind {
  switch (formatId) {
    case "csv":
      return "table";
    case "fountain":
      return "screenplay";
    case "ini":
      return "settings";
    case "code":
      return "code";
    case "json":
    case "yaml":
      return "structured";
    default:
      return "document";
  }
}

export const ICONS = {
  document: FileText,
  table: Table,
  screenplay: Clapperboard,
  settings: Settings,
  code: Code,
  structured: Braces,
} as const;
