// Find over a windowed Markdown body: the parked slices are out of the page, so the find bar
// cannot search the page itself. Units are the body's blocks (a paragraph, a list item, a table
// cell), as when the page is searched, so a match may cross inline markup but never runs from
// one paragraph into the next. The units are collected again for every search, a stretch per
// task, since formulas and code blocks are rewritten as they are typeset and coloured.
import type { FindMatch, FindSource } from "../stores/find";
import type { MarkdownWindow } from "./markdown-window";

const BLOCKS = new Set(
  (
    "ADDRESS ARTICLE ASIDE BLOCKQUOTE DD DETAILS DIV DL DT FIGCAPTION FIGURE FOOTER H1 H2 H3 H4 " +
    "H5 H6 HEADER HR LI MAIN NAV OL P PRE SECTION SUMMARY TABLE TD TH TR UL BUTTON"
  ).split(" "),
);

function nearestBlock(node: Node, root: Element): Element {
  for (let el = node.parentElement; el && el !== root; el = el.parentElement)
    if (BLOCKS.has(el.tagName)) return el;
  return root;
}

// Text nothing shows: scripts, styles and hidden parts (KaTeX's drawn copy of a formula).
function hiddenText(el: Element | null, root: Element): boolean {
  for (; el; el = el.parentElement) {
    if (el.tagName === "SCRIPT" || el.tagName === "STYLE" || el.tagName === "TEMPLATE") return true;
    if (el.hasAttribute("hidden") || el.getAttribute("aria-hidden") === "true") return true;
    if (el === root) return false;
  }
  return false;
}

interface Unit {
  slice: number;
  block: Element;
  nodes: Text[];
  text: string;
}

// The block units of one slice (or of one block of it), appended in order.
export function collectUnits(root: Element, slice: number, into: Unit[] = []): Unit[] {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  let last: Unit | null = null;
  for (let n = walker.nextNode() as Text | null; n; n = walker.nextNode() as Text | null) {
    if (n.data === "" || hiddenText(n.parentElement, root)) continue;
    const block = nearestBlock(n, root);
    if (!last || last.block !== block) {
      last = { slice, block, nodes: [], text: "" };
      into.push(last);
    }
    last.nodes.push(n);
    last.text += n.data;
  }
  return into;
}

export const MAX_MATCHES = 100_000;

// Every match of a literal query in the units, as the find bar counts them: case folded unless
// asked for, matches not overlapping, at most `max`.
export function matchUnits(
  units: readonly { text: string }[],
  query: string,
  caseSensitive: boolean,
  found: FindMatch[] = [],
  from = 0,
  max = MAX_MATCHES,
): FindMatch[] {
  if (query === "") return found;
  const re = new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), caseSensitive ? "gu" : "giu");
  for (let unit = from; unit < units.length && found.length < max; unit++) {
    const text = units[unit]!.text;
    re.lastIndex = 0;
    let ordinal = 0;
    for (let m = re.exec(text); m && found.length < max; m = re.exec(text)) {
      found.push({ unit, ordinal: ordinal++, start: m.index, end: m.index + m[0].length });
    }
  }
  return found;
}

export interface WindowFindOptions {
  budgetMs?: number;
  pause?: () => Promise<void>;
}

export class WindowFindSource implements FindSource {
  private units: Unit[] = [];
  private generation = 0;

  constructor(
    private readonly win: MarkdownWindow,
    private readonly options: WindowFindOptions = {},
  ) {}

  get count(): number {
    return this.units.length;
  }

  text(unit: number): string {
    return this.units[unit]?.text ?? "";
  }

  drawn(unit: number): HTMLElement | null {
    const u = this.units[unit];
    return u && !this.win.parked(u.slice) && u.block.isConnected ? (u.block as HTMLElement) : null;
  }

  // Only a unit in the page has text to mark; one rewritten since the search (its code
  // coloured) is read again from its block.
  textNodes(unit: number): Text[] {
    const u = this.units[unit];
    if (!u || !this.drawn(unit)) return [];
    if (u.nodes.every((n) => n.isConnected && u.block.contains(n))) return u.nodes;
    const again = collectUnits(u.block, u.slice).flatMap((x) => x.nodes);
    u.nodes = again;
    return again;
  }

  async reveal(unit: number): Promise<HTMLElement | null> {
    const u = this.units[unit];
    if (!u) return null;
    this.win.show(u.block);
    return u.block.isConnected ? (u.block as HTMLElement) : null;
  }

  // A search that a newer one has overtaken (the reader typed on) stops and answers null.
  async search(query: string, caseSensitive: boolean): Promise<FindMatch[] | null> {
    const mine = ++this.generation;
    const budget = this.options.budgetMs ?? 12;
    const pause = this.options.pause ?? (() => new Promise<void>((r) => setTimeout(r, 0)));
    const slices = this.win.all;
    const units: Unit[] = [];
    const found: FindMatch[] = [];
    let started = performance.now();
    for (let s = 0; s < slices.length; s++) {
      const from = units.length;
      collectUnits(slices[s]!, s, units);
      matchUnits(units, query, caseSensitive, found, from);
      if (performance.now() - started > budget) {
        await pause();
        if (mine !== this.generation) return null;
        started = performance.now();
      }
    }
    this.units = units;
    return found;
  }
}
