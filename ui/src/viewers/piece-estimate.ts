// The height a piece of a long Markdown body will take once it is built, guessed from what it
// holds (see markdown-pieces) before it is: so the sheet has its whole height, and the scrollbar
// its whole range, while most of the document is not in the page yet.
//
// The guess follows the typeset body's rules (prose.css) in units of the body's line height and
// width; a scale learned from the pieces built so far (what they measured over what was guessed
// for them, at the current width) then corrects it for the fonts and the width actually in use.
import type { PieceKinds } from "./markdown-pieces";

export interface TextMetrics {
  lineHeight: number; // px of one line of running text
  charsPerLine: number; // characters of running text on one line
  rem: number; // px of the root font size
}

// The sheet's metrics from the body's computed style and width.
export function textMetrics(body: HTMLElement): TextMetrics {
  const style = getComputedStyle(body);
  const fontSize = parseFloat(style.fontSize) || 18;
  const lineHeight = parseFloat(style.lineHeight) || fontSize * 1.75;
  const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
  const width = body.clientWidth || 664;
  // An average character of running text is about half an em wide.
  return { lineHeight, charsPerLine: Math.max(10, width / (fontSize * 0.5)), rem };
}

// The guessed height in px, before the learned scale.
export function guessHeight(k: PieceKinds, m: TextMetrics): number {
  const { lineHeight: line, charsPerLine, rem } = m;
  // Running text: its lines, half a line lost at the end of every block, and the gaps.
  const text = (k.text / charsPerLine) * line + k.blocks * (0.5 * line + 0.5 * rem);
  // Footnotes: smaller type, each a paragraph of its own that runs in after its number.
  const notes = (k.noteText / (charsPerLine / 0.85)) * 0.85 * line + k.notes * 0.4 * line;
  const headings = k.h1 * (6.5 * rem) + k.h2 * (5.5 * rem) + k.h3 * (4 * rem);
  const code = k.codeLines * (0.85 * line) + k.codeBlocks * (4 * rem);
  const tables = k.rows * (3.8 * rem) + k.tables * (1.5 * rem);
  const other = k.quotes * (3 * rem) + k.lists * (2 * rem) + k.rules * (6 * rem);
  const images = k.images * (10 * rem);
  return Math.max(line, text + notes + headings + code + tables + other + images);
}

// What built pieces measured over what was guessed for them. Each piece counts with its latest
// measurement, so a new width replaces the old figures as the pieces in view are laid out again.
export class HeightScale {
  private readonly guessed = new Map<number, number>();
  private readonly measured = new Map<number, number>();
  private sumGuessed = 0;
  private sumMeasured = 0;

  get scale(): number {
    return this.sumGuessed > 0 ? this.sumMeasured / this.sumGuessed : 1;
  }

  get samples(): number {
    return this.measured.size;
  }

  observe(piece: number, guessed: number, measured: number): void {
    if (!(guessed > 0) || !(measured > 0)) return;
    this.sumGuessed += guessed - (this.guessed.get(piece) ?? 0);
    this.sumMeasured += measured - (this.measured.get(piece) ?? 0);
    this.guessed.set(piece, guessed);
    this.measured.set(piece, measured);
  }

  clear(): void {
    this.guessed.clear();
    this.measured.clear();
    this.sumGuessed = this.sumMeasured = 0;
  }
}
