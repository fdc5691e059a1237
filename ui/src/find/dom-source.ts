// A find source over what a view has put into the page: its text grouped by the block that holds
// it (a paragraph, a list item, a table cell), so a match may cross inline markup but never runs
// from one paragraph into the next. Used for views that have the whole document in the page
// (Markdown, plain text, screenplays).
import type { FindSource } from "../stores/find";

const BLOCK_TAGS = new Set([
  "ADDRESS",
  "ARTICLE",
  "ASIDE",
  "BLOCKQUOTE",
  "DD",
  "DETAILS",
  "DIV",
  "DL",
  "DT",
  "FIGCAPTION",
  "FIGURE",
  "FOOTER",
  "H1",
  "H2",
  "H3",
  "H4",
  "H5",
  "H6",
  "HEADER",
  "HR",
  "LI",
  "MAIN",
  "NAV",
  "OL",
  "P",
  "PRE",
  "SECTION",
  "SUMMARY",
  "TABLE",
  "TD",
  "TH",
  "TR",
  "UL",
  "BUTTON",
]);

function blockOf(node: Node, root: Element): Element {
  for (let el = node.parentElement; el && el !== root; el = el.parentElement) {
    if (BLOCK_TAGS.has(el.tagName)) return el;
  }
  return root;
}

// Text nothing shows: scripts, styles and hidden parts.
function skipped(el: Element | null): boolean {
  for (; el; el = el.parentElement) {
    if (el.tagName === "SCRIPT" || el.tagName === "STYLE" || el.tagName === "TEMPLATE") return true;
    if (el.hasAttribute("hidden") || el.getAttribute("aria-hidden") === "true") return true;
    if (el.classList.contains("content-sheet")) return false;
  }
  return false;
}

export class DomFindSource implements FindSource {
  private readonly blocks: Element[] = [];
  private readonly nodes: Text[][] = [];
  private readonly texts: string[] = [];

  get count(): number {
    return this.texts.length;
  }

  // Collects the text a slice at a time; resolves false when cancelled on the way.
  static async build(
    root: Element,
    budgetMs = 12,
    isCancelled: () => boolean = () => false,
    pause: () => Promise<void> = () => new Promise((r) => setTimeout(r, 0)),
  ): Promise<DomFindSource | null> {
    const source = new DomFindSource();
    const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    let block: Element | null = null;
    let started = performance.now();
    let seen = 0;
    for (
      let node = walker.nextNode() as Text | null;
      node;
      node = walker.nextNode() as Text | null
    ) {
      if ((++seen & 255) === 0 && performance.now() - started > budgetMs) {
        await pause();
        if (isCancelled()) return null;
        started = performance.now();
      }
      if (node.data === "" || skipped(node.parentElement)) continue;
      const b = blockOf(node, root);
      if (b !== block) {
        block = b;
        source.blocks.push(b);
        source.nodes.push([]);
        source.texts.push("");
      }
      const last = source.texts.length - 1;
      source.nodes[last]!.push(node);
      source.texts[last] += node.data;
    }
    return source;
  }

  text(unit: number): string {
    return this.texts[unit] ?? "";
  }

  textNodes(unit: number): Text[] {
    return this.nodes[unit] ?? [];
  }

  drawn(unit: number): HTMLElement | null {
    return (this.blocks[unit] as HTMLElement | undefined) ?? null;
  }

  async reveal(unit: number): Promise<HTMLElement | null> {
    return this.drawn(unit);
  }
}
