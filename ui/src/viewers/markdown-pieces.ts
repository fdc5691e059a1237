// Cuts a long rendered Markdown body into small pieces that each parse to the same elements as
// they do inside the whole, in one linear pass over the HTML that can stop and go on (a stretch
// per task). For every piece it records what the view needs to know without building it: the
// ids it holds (headings and anything else a link may name) and how much of each kind of block
// it has, from which its height is guessed.
//
// A cut is made before a start tag of a block element that stands at the top level, with every
// element before it closed. The renderer closes everything it opens, but a document's own HTML
// may leave an element open or close one implicitly: as soon as the markup does not balance the
// scan stops cutting, and the rest of the body is one piece (everything before that point is
// closed, so the pieces cut so far still parse as in the whole).

export interface PieceKinds {
  text: number; // characters of running text (outside code blocks, tables and footnotes)
  blocks: number; // paragraphs, list items and other blocks of running text
  notes: number; // footnote definitions (set small, their paragraphs run in)
  noteText: number;
  h1: number;
  h2: number;
  h3: number; // h3 to h6
  codeBlocks: number;
  codeLines: number;
  tables: number;
  rows: number;
  quotes: number;
  lists: number;
  rules: number;
  images: number;
}

export interface Piece {
  start: number;
  end: number;
  // Every id in the piece in document order, and the ids of its headings (h1–h6) with levels.
  ids: string[];
  headings: { id: string; level: number }[];
  kinds: PieceKinds;
}

export const PIECE_MIN_CHARS = 16_000;
export const PIECE_MAX_CHARS = 32_000;

const VOID_ELEMENTS = new Set(
  "area base br col embed hr img input link meta source track wbr".split(" "),
);
// Block elements a piece may start with.
const BLOCK_ELEMENTS = new Set(
  (
    "address article aside blockquote details dialog div dl fieldset figure footer h1 h2 h3 h4 " +
    "h5 h6 header hr main menu nav ol p pre section table ul"
  ).split(" "),
);
// Blocks without a top margin of their own: a cut before one of them leaves the spacing exactly
// as in the whole (a piece's first block gives up its top margin; see MarkdownView).
const PREFERRED_CUTS = new Set(["p", "h1", "h2", "div"]);
// Elements whose contents are text, not markup, with the search for their closing tag.
const RAW_TEXT_CLOSE: Record<string, RegExp | undefined> = Object.fromEntries(
  ["script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"].map((name) => [
    name,
    new RegExp(`</${name}`, "gi"),
  ]),
);
const TEXT_BLOCKS = new Set("p li dt dd figcaption summary".split(" "));
const ID_ATTR = /(?:^|\s)id\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+))/i;
const ENTITY = /&(amp|lt|gt|quot|#39|#x27);/g;
const ENTITIES: Record<string, string> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  "#39": "'",
  "#x27": "'",
};

function emptyKinds(): PieceKinds {
  return {
    text: 0,
    blocks: 0,
    notes: 0,
    noteText: 0,
    h1: 0,
    h2: 0,
    h3: 0,
    codeBlocks: 0,
    codeLines: 0,
    tables: 0,
    rows: 0,
    quotes: 0,
    lists: 0,
    rules: 0,
    images: 0,
  };
}

function countNewlines(s: string, from: number, to: number): number {
  let n = 0;
  for (let i = s.indexOf("\n", from); i >= 0 && i < to; i = s.indexOf("\n", i + 1)) n++;
  return n;
}

export class PieceScanner {
  private readonly tag = /<(\/?)([a-zA-Z][a-zA-Z0-9-]*)([^>]*?)(\/?)>|<!--[\s\S]*?-->/g;
  private depth = 0;
  private inPre = 0;
  private inTable = 0;
  private noteDepth = -1; // the depth inside a footnote definition, or -1
  private balanced = true;
  private textFrom = 0; // where the text since the last tag starts
  private current: Piece;
  private finished = false;

  constructor(
    private readonly html: string,
    private readonly minChars = PIECE_MIN_CHARS,
    private readonly maxChars = PIECE_MAX_CHARS,
  ) {
    this.current = this.open(0);
  }

  get done(): boolean {
    return this.finished;
  }

  // Scans on over about `chars` more characters; answers the pieces completed on the way (the
  // last one once the end is reached).
  scan(chars = Infinity): Piece[] {
    const out: Piece[] = [];
    if (this.finished) return out;
    const { html, tag } = this;
    const until = Math.min(html.length, tag.lastIndex + chars);
    let rest = false; // the rest of the body is one piece of text
    while (tag.lastIndex < until) {
      const m = tag.exec(html);
      if (!m) break;
      this.text(m.index);
      this.textFrom = tag.lastIndex;
      if (m[2] === undefined) continue; // a comment
      const name = m[2].toLowerCase();
      if (m[1]) {
        this.close(name);
        continue;
      }
      if (this.balanced && this.depth === 0 && BLOCK_ELEMENTS.has(name)) {
        // The first piece is built in the task that opens the document: a screenful is enough.
        const first = this.current.start === 0 ? 4 : 1;
        const since = (m.index - this.current.start) * first;
        if (since >= this.maxChars || (since >= this.minChars && PREFERRED_CUTS.has(name))) {
          this.current.end = m.index;
          out.push(this.current);
          this.current = this.open(m.index);
        }
      }
      this.startTag(name, m[3]!, m[4] === "/");
      const closing = RAW_TEXT_CLOSE[name];
      if (closing) {
        // Text inside these is not markup: skip to the closing tag (searched for in place and
        // ignoring case: lower-casing the body would copy it once per such element).
        closing.lastIndex = tag.lastIndex;
        const close = closing.exec(html);
        if (!close) {
          rest = true;
          break;
        }
        tag.lastIndex = close.index;
        this.textFrom = close.index;
      }
    }
    // exec answers null (and starts over at 0) once no tag is left.
    if (rest || tag.lastIndex === 0 || tag.lastIndex >= html.length) {
      this.text(html.length);
      this.current.end = html.length;
      out.push(this.current);
      this.finished = true;
    }
    return out;
  }

  private open(start: number): Piece {
    return { start, end: start, ids: [], headings: [], kinds: emptyKinds() };
  }

  private text(to: number): void {
    if (to <= this.textFrom) return;
    const k = this.current.kinds;
    if (this.inPre > 0) k.codeLines += countNewlines(this.html, this.textFrom, to);
    else if (this.noteDepth >= 0) k.noteText += to - this.textFrom;
    else if (this.inTable === 0) k.text += to - this.textFrom;
  }

  private startTag(name: string, attrs: string, selfClosing: boolean): void {
    const piece = this.current;
    const k = piece.kinds;
    if (attrs.length > 3 && attrs.includes("id")) {
      const id = ID_ATTR.exec(attrs);
      if (id) {
        const value = (id[1] ?? id[2] ?? id[3] ?? "").replace(
          ENTITY,
          (_, e: string) => ENTITIES[e]!,
        );
        piece.ids.push(value);
        if (/^h[1-6]$/.test(name)) piece.headings.push({ id: value, level: Number(name[1]) });
      }
    }
    if (name === "div" && this.noteDepth < 0 && attrs.includes("footnote-definition")) {
      k.notes++;
      this.noteDepth = this.depth;
    } else if (TEXT_BLOCKS.has(name)) {
      if (this.noteDepth < 0) k.blocks++;
    } else if (name === "h1") k.h1++;
    else if (name === "h2") k.h2++;
    else if (/^h[3-6]$/.test(name)) k.h3++;
    else if (name === "pre") {
      k.codeBlocks++;
      k.codeLines++;
    } else if (name === "table") k.tables++;
    else if (name === "tr") k.rows++;
    else if (name === "blockquote") k.quotes++;
    else if (name === "ul" || name === "ol") k.lists++;
    else if (name === "hr") k.rules++;
    else if (name === "img") k.images++;
    if (VOID_ELEMENTS.has(name) || selfClosing) return;
    this.depth++;
    if (name === "pre") this.inPre++;
    else if (name === "table") this.inTable++;
  }

  private close(name: string): void {
    if (VOID_ELEMENTS.has(name)) return;
    if (--this.depth < 0) this.balanced = false;
    if (this.depth === this.noteDepth) this.noteDepth = -1;
    if (name === "pre" && this.inPre > 0) this.inPre--;
    else if (name === "table" && this.inTable > 0) this.inTable--;
  }
}

// All pieces of a body at once (tests, and small tools).
export function cutPieces(html: string, minChars = PIECE_MIN_CHARS, maxChars = PIECE_MAX_CHARS) {
  const scanner = new PieceScanner(html, minChars, maxChars);
  const pieces: Piece[] = [];
  while (!scanner.done) pieces.push(...scanner.scan());
  return pieces;
}
