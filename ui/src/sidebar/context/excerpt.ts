// The few lines of text previewed on the document card.
import type { ParsedContent } from "../../commands/types";

export const EXCERPT_LENGTH = 200;

// Counts characters, not UTF-16 units, so a cut never splits a surrogate pair.
function head(text: string): string {
  return Array.from(text.slice(0, EXCERPT_LENGTH * 2))
    .slice(0, EXCERPT_LENGTH)
    .join("");
}

// The text of the first few blocks of a rendered body. A long document's body runs to megabytes
// of markup, so it is read a slice at a time (cut where a tag starts) until there is enough.
function markupText(html: string): string {
  let text = "";
  for (let from = 0; from < html.length && text.length < EXCERPT_LENGTH * 2;) {
    const cut = html.indexOf("<", from + 4096);
    const to = cut < 0 ? html.length : cut;
    text += html
      .slice(from, to)
      .replace(/<[^>]*>/g, " ")
      .replace(/\s+/g, " ");
    from = to;
  }
  return text.replace(/\s+/g, " ").trim();
}

export function documentExcerpt(content: ParsedContent | null): string {
  if (!content) return "";
  switch (content.format) {
    case "Markdown":
      return head(markupText(content.data.html));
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
