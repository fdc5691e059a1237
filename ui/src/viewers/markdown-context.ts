// The "Table of Contents" context a Markdown document publishes: items, card title and facts.
import type { Frontmatter, TocEntry } from "../commands/types";
import type { SidebarItem } from "../stores/app";
import { fileStem } from "../stores/paths";

// Words of the rendered body: tags ("<" up to the next ">") removed, the rest split at runs of
// white space. One pass without building the stripped text, as bodies can run to megabytes; a
// large body is counted a stretch at a time (`advance`) so the count never holds up the page.
export class WordCounter {
  count = 0;
  private at = 0;
  private inWord = false;

  constructor(private readonly html: string) {}

  // Counts on over about `chars` more characters (a tag is never split); true once at the end.
  advance(chars = Infinity): boolean {
    const html = this.html;
    const end = Math.min(html.length, this.at + chars);
    let i = this.at;
    let { count, inWord } = this;
    for (; i < end; i++) {
      const c = html.charCodeAt(i);
      if (c === 60 /* < */) {
        const close = html.indexOf(">", i + 1);
        if (close >= 0) {
          // A tag is dropped without a trace: text on both sides of it joins.
          i = close;
          continue;
        }
      }
      if (isSpace(c)) inWord = false;
      else if (!inWord) {
        inWord = true;
        count++;
      }
    }
    this.at = i;
    this.count = count;
    this.inWord = inWord;
    return i >= html.length;
  }
}

export function countWords(html: string): number {
  const counter = new WordCounter(html);
  counter.advance();
  return counter.count;
}

// The white space that JavaScript's \s matches.
function isSpace(c: number): boolean {
  return (
    (c >= 9 && c <= 13) ||
    c === 32 ||
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

export function documentTitle(frontmatter: Frontmatter | null, filePath: string | null): string {
  const title = frontmatter?.title;
  if (title) return title;
  const stem = filePath ? fileStem(filePath) : "";
  return stem || "Untitled";
}

// `words` is the body's word count, or null while a large body is still being counted.
export function documentMeta(
  words: number | null,
  toc: TocEntry[],
  frontmatter: Frontmatter | null,
  locale?: string,
): Record<string, string> {
  const meta: Record<string, string> = {
    Headings: String(toc.length),
    Words: words === null ? "…" : "~" + words.toLocaleString(locale),
  };
  if (frontmatter?.date) meta.Date = frontmatter.date;
  if (frontmatter && frontmatter.tags.length > 0) meta.Tags = frontmatter.tags.join(", ");
  return meta;
}

// Counts a body's words a stretch per task and reports the total once; returns the canceller.
export function countWordsLater(
  html: string,
  report: (words: number) => void,
  stretchChars = 400_000,
  schedule: (next: () => void) => void = (next) => setTimeout(next, 0),
): () => void {
  const counter = new WordCounter(html);
  let stopped = false;
  const step = () => {
    if (stopped) return;
    if (counter.advance(stretchChars)) report(counter.count);
    else schedule(step);
  };
  schedule(step);
  return () => {
    stopped = true;
  };
}

// Headings with the same text share an id, but every entry of the list needs its own key to be
// chosen and marked on its own. The first heading of an id keeps it; the n-th after it is
// "{id} {n}". An element id never holds a space, so such a key never names another heading.
export function headingKeys(ids: readonly string[]): string[] {
  const keyer = new HeadingKeyer();
  return ids.map((id) => keyer.key(id));
}

// The same keys handed out one heading at a time, in document order.
export class HeadingKeyer {
  private readonly seen = new Map<string, number>();

  key(id: string): string {
    const n = this.seen.get(id) ?? 0;
    this.seen.set(id, n + 1);
    return n === 0 ? id : `${id} ${n}`;
  }
}

// The heading a key names: the element id and which of the headings with that id it is.
export function parseHeadingKey(key: string): { id: string; occurrence: number } {
  const m = / (\d+)$/.exec(key);
  return m ? { id: key.slice(0, m.index), occurrence: Number(m[1]) } : { id: key, occurrence: 0 };
}

export function tocItems(toc: TocEntry[]): SidebarItem[] {
  const keys = headingKeys(toc.map((entry) => entry.id));
  return toc.map((entry, i) => ({ id: keys[i]!, label: entry.text, level: entry.level - 1 }));
}
