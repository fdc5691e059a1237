// The few lines of text previewed on the document card.
import type { ParsedContent } from "../../commands/types";

export const EXCERPT_LENGTH = 200;

// Counts characters, not UTF-16 units, so a cut never splits a surrogate pair.
function head(text: string): string {
  return Array.from(text.slice(0, EXCERPT_LENGTH * 2)).slice(0, EXCERPT_LENGTH).join("");
}

export function documentExcerpt(content: ParsedContent | null): string {
  if (!content) return "";
  switch (content.format) {
    case "Markdown":
      return head(content.data.html.replace(/<[^>]*>/g, " ").replace(/\s+/g, " ").trim());
    case "Plaintext":
      return head(content.data.text);
    case "Code":
    case "Json":
    case "Yaml":
      return head(content.data.raw);
    default:
      return "";
  }
}
