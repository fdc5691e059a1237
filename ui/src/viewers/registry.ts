// Which component shows which kind of document. Each entry loads its viewer lazily, so a
// document only pulls in the code for its own format.
import type { Component } from "svelte";
import type { FormatTag } from "../commands/types";

export interface ViewerProps {
  // The parsed content's `data` payload.
  content: any;
  filePath: string;
}

export type ViewerLoader = () => Promise<{ default: Component<ViewerProps> }>;

// Until a format's own viewer is in place, the plain fallback view shows it. The intended
// components: Plaintext → TextView, Markdown → MarkdownView, Code → CodeView,
// Fountain → FountainView, Csv → CsvView, Json → JsonView, Yaml → YamlView, Ini → IniView.
const fallback: ViewerLoader = () => import("../shell/FallbackView.svelte");

export const viewers: Record<FormatTag, ViewerLoader> = {
  Plaintext: fallback,
  Markdown: fallback,
  Code: fallback,
  Fountain: fallback,
  Csv: fallback,
  Json: fallback,
  Yaml: fallback,
  Ini: fallback,
};

export function viewerFor(format: string): ViewerLoader | null {
  return Object.hasOwn(viewers, format) ? viewers[format as FormatTag] : null;
}
