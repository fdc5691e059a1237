// A long Markdown body in the page: cut into pieces a stretch per task (markdown-pieces), each
// given its placeholder of a guessed height (piece-estimate) as soon as it is cut, and built
// only when it comes near the viewport (markdown-window). Building a piece parses its HTML in an
// inert document, cleans it and prepares it; nothing of the document's own HTML reaches the
// page before that. The body counts as complete once every piece has its placeholder: the sheet
// then has its whole height, and a stored reading position can be restored.
//
// Everything that names a place in the document (the contents, `#` links, find) finds its
// piece from what the cut recorded, and the piece is built before the sheet scrolls there.
import { HeadingKeyer } from "./markdown-context";
import { PieceScanner, type Piece } from "./markdown-pieces";
import { guessHeight, HeightScale, textMetrics, type TextMetrics } from "./piece-estimate";
import { MarkdownWindow } from "./markdown-window";
import type { FindPieces } from "./markdown-find";
import { sanitizeToFragment } from "./sanitize";

const HEADINGS = "h1, h2, h3, h4, h5, h6";
// The body's type as prose.css sets it at its default size, in a sheet of the default width.
const DEFAULT_METRICS: TextMetrics = { lineHeight: 31.5, charsPerLine: 74, rem: 16 };

export interface LongBodyOptions {
  prepare: (root: ParentNode) => void; // runs on every cleaned piece before it is in the page
  built?: (slice: HTMLElement, headings: { el: Element; key: string }[]) => void;
  released?: (slice: HTMLElement, headings: Element[]) => void;
  done: () => void; // every piece has its place
  scanChars?: number; // characters cut per task
  schedule?: (next: () => void) => void;
  minChars?: number;
  maxChars?: number;
  keepBuilt?: number;
  metrics?: TextMetrics;
}

export class LongMarkdownBody {
  readonly pieces: Piece[] = [];
  readonly window: MarkdownWindow;
  private readonly scanner: PieceScanner;
  private readonly scale = new HeightScale();
  private readonly guesses: number[] = [];
  private readonly keyOffsets: number[] = [];
  private readonly keys: string[] = [];
  private readonly keyer = new HeadingKeyer();
  private metrics: TextMetrics;
  private metricsRead: boolean;
  private guessedAt = 1; // the scale the placeholders were last guessed at
  private reguessing = false;
  private stopped = false;
  private complete = false;

  constructor(
    private readonly html: string,
    private readonly body: HTMLElement,
    sheet: HTMLElement,
    private readonly options: LongBodyOptions,
  ) {
    this.metrics = options.metrics ?? DEFAULT_METRICS;
    this.metricsRead = options.metrics !== undefined;
    this.scanner = new PieceScanner(html, options.minChars, options.maxChars);
    body.replaceChildren();
    this.window = new MarkdownWindow(sheet, body, {
      build: (i) => this.build(i),
      built: (i, slice) => options.built?.(slice, this.headingsIn(i)),
      released: (_, slice) =>
        options.released?.(slice, Array.from(slice.querySelectorAll(HEADINGS))),
      measured: (i, height) => this.measured(i, height),
      keepBuilt: options.keepBuilt,
      schedule: options.schedule,
    });
    const schedule = options.schedule ?? ((next) => setTimeout(next, 0));
    // The first stretch is cut and its first piece built at once: the top of the document shows
    // in the task that opens it. The sheet's own metrics are read once the first piece has been
    // laid out (reading them now would lay the page out in this task); until then the guesses
    // use those of the default type.
    this.cut(Math.min(64_000, options.scanChars ?? Infinity));
    if (this.pieces.length > 0) this.window.bring(0);
    // The rest a stretch per task; `done` always comes in a later task than the constructor.
    const step = () => {
      if (this.stopped) return;
      this.cut(options.scanChars ?? 500_000);
      if (!this.scanner.done) schedule(step);
      else this.finish();
    };
    schedule(step);
  }

  get done(): boolean {
    return this.complete;
  }

  // The keys of every heading of the document in order, as the table of contents names them
  // (the list grows while the body is being cut).
  get headingKeys(): readonly string[] {
    return this.keys;
  }

  // The HTML of piece i as the document has it (not cleaned: for reading its text only).
  pieceHtml(i: number): string {
    const p = this.pieces[i]!;
    return this.html.slice(p.start, p.end);
  }

  // The `occurrence`-th element with this id in the document, its piece built and held in the
  // page for the scroll that is to follow; null when no element has it.
  elementById(id: string, occurrence = 0): Element | null {
    let left = occurrence;
    for (let i = 0; i < this.pieces.length; i++) {
      const ids = this.pieces[i]!.ids;
      let inPiece = 0;
      for (const x of ids) if (x === id) inPiece++;
      if (left >= inPiece) {
        left -= inPiece;
        continue;
      }
      const slice = this.window.show(i);
      const all = slice?.querySelectorAll(`[id="${CSS.escape(id)}"]`) ?? [];
      return all[left] ?? all[all.length - 1] ?? null;
    }
    return null;
  }

  // The pieces as find reads them.
  findPieces(): FindPieces {
    const win = this.window;
    return {
      get count() {
        return win.count;
      },
      slice: (i) => win.slice(i),
      inPage: (i) => win.inPage(i),
      html: (i) => this.pieceHtml(i),
      show: (i) => win.show(i),
    };
  }

  // Every piece built and in the page (printing).
  buildAll(): void {
    this.window.showAll(true);
  }

  // Back to building only what is near.
  release(): void {
    this.window.showAll(false);
  }

  stop(): void {
    this.stopped = true;
    this.window.stop();
  }

  private cut(chars: number): void {
    for (const piece of this.scanner.scan(chars)) {
      this.pieces.push(piece);
      this.keyOffsets.push(this.keys.length);
      for (const h of piece.headings) this.keys.push(this.keyer.key(h.id));
      const guess = guessHeight(piece.kinds, this.metrics);
      this.guesses.push(guess);
      this.window.add(guess * this.scale.scale);
    }
  }

  private finish(): void {
    this.complete = true;
    this.options.done();
  }

  private build(i: number): HTMLElement {
    const slice = document.createElement("div");
    const fragment = sanitizeToFragment(this.pieceHtml(i));
    this.options.prepare(fragment);
    slice.replaceChildren(fragment);
    return slice;
  }

  // The headings of a built piece with their keys: the piece's recorded headings, matched in
  // order by id (the cleaning may have dropped one with the element around it).
  headingsIn(i: number): { el: Element; key: string }[] {
    const slice = this.window.slice(i);
    if (!slice) return [];
    const recorded = this.pieces[i]!.headings;
    const offset = this.keyOffsets[i]!;
    const out: { el: Element; key: string }[] = [];
    let at = 0;
    for (const el of slice.querySelectorAll(HEADINGS)) {
      if (!el.id) continue;
      let j = at;
      while (j < recorded.length && recorded[j]!.id !== el.id) j++;
      if (j === recorded.length) continue;
      out.push({ el, key: this.keys[offset + j]! });
      at = j + 1;
    }
    return out;
  }

  private measured(i: number, height: number): void {
    if (!this.metricsRead) {
      // Layout is current inside a resize observation: reading the metrics costs nothing more.
      this.metricsRead = true;
      this.metrics = textMetrics(this.body);
      this.pieces.forEach((p, j) => (this.guesses[j] = guessHeight(p.kinds, this.metrics)));
      this.scale.clear();
      this.guessedAt = 0; // every placeholder takes the new guesses
    }
    this.scale.observe(i, this.guesses[i]!, height);
    const scale = this.scale.scale;
    if (Math.abs(scale / this.guessedAt - 1) < 0.02 || this.reguessing) return;
    // The placeholders not laid out yet take the new scale (a task later, once per change).
    this.reguessing = true;
    (this.options.schedule ?? ((next) => setTimeout(next, 0)))(() => {
      this.reguessing = false;
      if (this.stopped) return;
      this.guessedAt = this.scale.scale;
      for (let j = 0; j < this.guesses.length; j++)
        this.window.guess(j, this.guesses[j]! * this.guessedAt);
    });
  }
}
