// Marks matches in the page without touching the views' own elements: the CSS Custom
// Highlight API where the engine has it, otherwise boxes drawn over the sheet.

// Ranges over a run of text nodes for the given [start, end) offsets into their joined text.
export function rangesInNodes(nodes: readonly Text[], spans: readonly [number, number][]): Range[] {
  const out: Range[] = [];
  if (nodes.length === 0 || spans.length === 0) return out;
  const doc = nodes[0]!.ownerDocument;
  // Offset of each node in the joined text.
  const starts: number[] = [];
  let total = 0;
  for (const n of nodes) {
    starts.push(total);
    total += n.data.length;
  }
  // The node holding `offset`; an end offset may sit at the very end of a node.
  const locate = (offset: number, atEnd: boolean): [Text, number] => {
    let lo = 0;
    let hi = nodes.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid]! < offset || (!atEnd && starts[mid] === offset)) lo = mid;
      else hi = mid - 1;
    }
    const node = nodes[lo]!;
    return [node, Math.min(node.data.length, Math.max(0, offset - starts[lo]!))];
  };
  for (const [start, end] of spans) {
    const range = doc.createRange();
    range.setStart(...locate(start, false));
    range.setEnd(...locate(end, true));
    out.push(range);
  }
  return out;
}

export function textNodesUnder(el: Element): Text[] {
  const out: Text[] = [];
  const walker = el.ownerDocument.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) out.push(n as Text);
  return out;
}

export interface Highlighter {
  show(all: readonly Range[], current: Range | null): void;
  clear(): void;
}

interface HighlightRegistry {
  set(name: string, value: unknown): void;
  delete(name: string): void;
}

declare const Highlight: { new (...ranges: Range[]): unknown } | undefined;

export function highlightApi(): HighlightRegistry | null {
  const css = globalThis.CSS as unknown as { highlights?: HighlightRegistry } | undefined;
  return css?.highlights && typeof Highlight === "function" ? css.highlights : null;
}

export const MATCH_HIGHLIGHT = "find-match";
export const CURRENT_HIGHLIGHT = "find-current";

class CssHighlighter implements Highlighter {
  constructor(private readonly registry: HighlightRegistry) {}
  show(all: readonly Range[], current: Range | null): void {
    this.registry.set(MATCH_HIGHLIGHT, new Highlight!(...all));
    if (current) this.registry.set(CURRENT_HIGHLIGHT, new Highlight!(current));
    else this.registry.delete(CURRENT_HIGHLIGHT);
  }
  clear(): void {
    this.registry.delete(MATCH_HIGHLIGHT);
    this.registry.delete(CURRENT_HIGHLIGHT);
  }
}

// Boxes over the sheet, in a layer of their own that scrolls with it; redrawn on every change.
class OverlayHighlighter implements Highlighter {
  private layer: HTMLElement | null = null;
  constructor(private readonly sheet: HTMLElement) {}
  show(all: readonly Range[], current: Range | null): void {
    if (!this.layer) {
      this.layer = this.sheet.ownerDocument.createElement("div");
      this.layer.className = "find-overlay";
      this.layer.setAttribute("aria-hidden", "true");
      this.sheet.append(this.layer);
    }
    const origin = this.sheet.getBoundingClientRect();
    const boxes: HTMLElement[] = [];
    const draw = (range: Range, cls: string) => {
      for (const r of range.getClientRects()) {
        const box = this.sheet.ownerDocument.createElement("div");
        box.className = cls;
        box.style.left = `${r.left - origin.left + this.sheet.scrollLeft}px`;
        box.style.top = `${r.top - origin.top + this.sheet.scrollTop}px`;
        box.style.width = `${r.width}px`;
        box.style.height = `${r.height}px`;
        boxes.push(box);
      }
    };
    for (const range of all) if (range !== current) draw(range, "find-box");
    if (current) draw(current, "find-box current");
    this.layer.replaceChildren(...boxes);
  }
  clear(): void {
    this.layer?.remove();
    this.layer = null;
  }
}

export function createHighlighter(sheet: HTMLElement): Highlighter {
  const api = highlightApi();
  return api ? new CssHighlighter(api) : new OverlayHighlighter(sheet);
}
