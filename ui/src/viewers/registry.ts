// Which component shows which kind of document. Each entry loads its viewer lazily, so a
// document only pulls in the code for its own format.
import type { Component } from "svelte";
import type { FormatTag } from "../commands/types";

export interface ViewerProps {
  // The parsed content's `data` payload; each viewer reads its own format's fields.
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  content: any;
  filePath: string;
}

export type ViewerLoader = () => Promise<{ default: Component<ViewerProps> }>;

// Each format's own view; the plain fallback view stays for anything a viewer cannot load.
export const viewers: Record<FormatTag, ViewerLoader> = {
  Plaintext: () => import("./TextView.svelte") as Promise<{ default: Component<ViewerProps> }>,
  Markdown: () => import("./MarkdownView.svelte") as Promise<{ default: Component<ViewerProps> }>,
  Code: () => import("./CodeView.svelte") as Promise<{ default: Component<ViewerProps> }>,
  Fountain: () => import("./FountainView.svelte") as Promise<{ default: Component<ViewerProps> }>,
  Csv: () => import("./CsvView.svelte") as Promise<{ default: Component<ViewerProps> }>,
  Json: () => import("./JsonDocumentView.svelte") as Promise<{ default: Component<ViewerProps> }>,
  Yaml: () => import("./YamlView.svelte") as Promise<{ default: Component<ViewerProps> }>,
  Ini: () => import("./IniView.svelte") as Promise<{ default: Component<ViewerProps> }>,
};

export const fallbackViewer: ViewerLoader = () => import("./FallbackView.svelte");

export function viewerFor(format: string): ViewerLoader | null {
  return Object.hasOwn(viewers, format) ? viewers[format as FormatTag] : null;
}
