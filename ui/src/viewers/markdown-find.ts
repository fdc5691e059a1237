// Find over a long Markdown body: most of its pieces are not in the page (parked, or not built
// at all), so the find bar cannot search the page itself. Units are the body's blocks (a
// paragraph, a list item, a table cell), as when the page is searched, so a match may cross
// inline markup but never runs from one paragraph into the next. The units of built pieces are
// collected again for every search, a stretch per task, since formulas and code blocks are
// rewritten as they are typeset and coloured; a piece not built is read from its HTML parsed in
// an inert template (once: its text does not change), and built when one of its matches is shown.
import type { FindMatch, FindSource } from "../stores/find";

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

// Text nothing shows: scripts, styles and hidden parts (KaTeX's drawn copy of a formula), and
// in a piece read from its HTML what the cleaning removes along with its contents.
const UNSHOWN = new Set(
  "SCRIPT STYLE TEMPLATE IFRAME NOSCRIPT NOEMBED NOFRAMES XMP TITLE PLAINTEXT".split(" "),
);
function hiddenText(el: Element | null, root: Element): boolean {
  for (; el; el = el.parentElement) {
    if (UNSHOWN.has(el.tagName)) return true;
    if (el.hasAttribute("hidden") || el.getAttribute("aria-hidden") === "true") return true;
    if (el === root) return false;
  }
  return false;
}

interface Unit {
  piece: number;
  index: number; // among the units of its piece
  block: Element | null; // null while its piece is not built
  nodes: Text[];
  text: string;
}

// The block units of one piece (or of one block of it), appended in order.
export function collectUnits(root: Element, piece: number, into: Unit[] = []): Unit[] {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  let last: Unit | null = null;
  let index = 0;
  for (let n = walker.nextNode() as Text | null; n; n = walker.nextNode() as Text | null) {
    if (n.data === "" || hiddenText(n.parentElement, root)) continue;
    const block = nearestBlock(n, root);
    if (!last || last.block !== block) {
      last = { piece, index: index++, block, nodes: [], text: "" };
      into.push(last);
    }
    last.nodes.push(n);
    last.text += n.data;
  }
  return into;
}

// The units' texts of a piece of HTML that is not in the page: parsed in an inert template,
// where nothing loads or runs.
export function htmlUnitTexts(html: string): string[] {
  const template = document.createElement("template");
  template.innerHTML = html;
  const root = template.content.ownerDocument.createElement("div");
  root.append(template.content);
  return collectUnits(root, 0).map((u) => u.text);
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

// The pieces of a long body as find sees them.
export interface FindPieces {
  readonly count: number;
  // The built slice of piece i (in the page or parked), or null.
  slice(i: number): HTMLElement | null;
  inPage(i: number): boolean;
  // The piece's HTML, for its text while it is not built.
  html(i: number): string;
  // Builds piece i if need be and holds it in the page for a scroll.
  show(i: number): HTMLElement | null;
}

export class WindowFindSource implements FindSource {
  private units: Unit[] = [];
  private readonly texts = new Map<number, string[]>();
  private generation = 0;

  constructor(
    private readonly pieces: FindPieces,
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
    return u?.block && this.pieces.inPage(u.piece) && u.block.isConnected
      ? (u.block as HTMLElement)
      : null;
  }

  // Only a unit in the page has text to mark; one rewritten since the search (its code
  // coloured) is read again from its block.
  textNodes(unit: number): Text[] {
    const u = this.units[unit];
    if (!u || !u.block || !this.drawn(unit)) return [];
    if (u.nodes.every((n) => n.isConnected && u.block!.contains(n))) return u.nodes;
    const again = collectUnits(u.block, u.piece).flatMap((x) => x.nodes);
    u.nodes = again;
    return again;
  }

  async reveal(unit: number): Promise<HTMLElement | null> {
    const u = this.units[unit];
    if (!u) return null;
    const slice = this.pieces.show(u.piece);
    if (!slice) return null;
    if (!u.block || !slice.contains(u.block)) {
      // Built since the search (or built anew): the unit is the one at its place in the piece,
      // or failing that the nearest one with its text.
      const fresh = collectUnits(slice, u.piece);
      const same = (x: Unit | undefined) => x !== undefined && x.text === u.text;
      let found = same(fresh[u.index]) ? fresh[u.index] : undefined;
      for (let d = 1; !found && d < fresh.length; d++)
        found = [fresh[u.index - d], fresh[u.index + d]].find(same);
      found ??= fresh[Math.min(u.index, fresh.length - 1)];
      if (!found) return null;
      u.block = found.block;
      u.nodes = found.nodes;
    }
    return u.block!.isConnected ? (u.block as HTMLElement) : null;
  }

  // A search that a newer one has overtaken (the reader typed on) stops and answers null.
  async search(query: string, caseSensitive: boolean): Promise<FindMatch[] | null> {
    const mine = ++this.generation;
    const budget = this.options.budgetMs ?? 12;
    const pause = this.options.pause ?? (() => new Promise<void>((r) => setTimeout(r, 0)));
    const units: Unit[] = [];
    const found: FindMatch[] = [];
    let started = performance.now();
    for (let s = 0; s < this.pieces.count; s++) {
      const from = units.length;
      const slice = this.pieces.slice(s);
      if (slice) collectUnits(slice, s, units);
      else {
        let texts = this.texts.get(s);
        if (!texts) {
          texts = htmlUnitTexts(this.pieces.html(s));
          this.texts.set(s, texts);
        }
        texts.forEach((text, index) =>
          units.push({ piece: s, index, block: null, nodes: [], text }),
        );
      }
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
