// The JSON tree read straight from the back end's text, without parsing the document into
// objects. The back end writes every document the same way: two spaces of indentation per level,
// one member or element per line, empty blocks as "{}" or "[]", strings escaped on one line.
// In that form every line of the text is one line of the tree, so one pass over the text finds
// the blocks, their sizes and where they close, and only the lines on screen are ever decoded.
// A 20 MB document then costs a few typed arrays instead of millions of objects, and opens
// without the long pause (and the garbage collection) that parsing it whole would cause.
//
// Text in any other shape is refused (null), and the view falls back to parsing it.
import type { SidebarItem } from "../stores/app";
import { isOpen, type JsonLine } from "./json-tree";

const SCALAR = 0;
const OPEN_OBJECT = 1;
const OPEN_ARRAY = 2;
const EMPTY_OBJECT = 3;
const EMPTY_ARRAY = 4;
const CLOSE = 5;

const SPACE = 32;
const QUOTE = 34;
const BACKSLASH = 92;
const COLON = 58;
const COMMA = 44;
const LBRACE = 123;
const RBRACE = 125;
const LBRACKET = 91;
const RBRACKET = 93;
const NEWLINE = 10;
const CR = 13;

export interface RawJsonIndex {
  text: string;
  lineCount: number;
  starts: Int32Array; // offset of each line
  ends: Int32Array; // offset after each line's last character (line end and a final comma excluded)
  kinds: Uint8Array;
  depths: Int32Array;
  valueAt: Int32Array; // offset of the value (after "key": ) or of the closing bracket
  closeOf: Int32Array; // for an open block: the line of its closing bracket
  children: Int32Array; // for a block: its number of members or elements
  position: Int32Array; // index among its parent's children (array elements are shown by it)
  parentIsArray: Uint8Array;
}

// Where a JSON string starting at `from` (an opening quote) ends: the offset after its closing
// quote, or -1 when the line ends first.
function stringEnd(text: string, from: number, lineEnd: number): number {
  // Jumps from quote to quote (a native search) instead of stepping through every character.
  for (let i = from + 1; ;) {
    const q = text.indexOf('"', i);
    if (q < 0 || q >= lineEnd) return -1;
    let b = q - 1;
    while (b > from && text.charCodeAt(b) === BACKSLASH) b--;
    if ((q - 1 - b) % 2 === 0) return q + 1; // not escaped: an even run of backslashes before it
    i = q + 1;
  }
}

// Whether the string opened at `from` can end at `to`: a quote there that no backslash escapes.
function closesString(text: string, from: number, to: number): boolean {
  if (to - from < 2 || text.charCodeAt(to - 1) !== QUOTE) return false;
  let b = to - 2;
  while (b > from && text.charCodeAt(b) === BACKSLASH) b--;
  return (to - 2 - b) % 2 === 0;
}

function plainScalar(text: string, from: number, to: number): boolean {
  const c = text.charCodeAt(from);
  if (c === 116 /* t */ || c === 110 /* n */)
    return to - from === 4 && text.startsWith(c === 116 ? "true" : "null", from);
  if (c === 102 /* f */) return to - from === 5 && text.startsWith("false", from);
  for (let i = from; i < to; i++) {
    const d = text.charCodeAt(i);
    // digits, "-", "+", "." and the exponent's "e"/"E"
    if (!((d >= 48 && d <= 57) || d === 45 || d === 43 || d === 46 || d === 101 || d === 69))
      return false;
  }
  return true;
}

// Indexes one line (its text from `pos` to `end`); false when it breaks the layout. Kept apart
// from the loop so the engine optimises it as a function of its own, early in a large document.
function indexLine(
  ix: RawJsonIndex,
  stack: number[],
  line: number,
  pos: number,
  end: number,
): boolean {
  const { text, starts, ends, kinds, depths, valueAt, closeOf, children, position, parentIsArray } =
    ix;
  let stop = end;
  if (stop > pos && text.charCodeAt(stop - 1) === CR) stop--;
  starts[line] = pos;
  let i = pos;
  while (i < stop && text.charCodeAt(i) === SPACE) i++;
  const depth = stack.length;
  const first = text.charCodeAt(i);
  const closing = first === RBRACE || first === RBRACKET;
  // Every line sits two spaces deeper than the block around it (a closing bracket level with
  // the line that opened it), and only the root stands outside any block.
  if (i - pos !== 2 * (closing ? depth - 1 : depth)) return false;
  if (line > 0 && depth === 0) return false;
  // A final comma separates members; the line's content ends before it.
  let contentEnd = stop;
  if (contentEnd > i && text.charCodeAt(contentEnd - 1) === COMMA) contentEnd--;
  if (contentEnd <= i) return false;
  ends[line] = contentEnd;
  depths[line] = closing ? depth - 1 : depth;

  if (closing) {
    const open = stack.pop()!;
    if (contentEnd !== i + 1) return false;
    if ((kinds[open] === OPEN_OBJECT) !== (first === RBRACE)) return false;
    kinds[line] = CLOSE;
    valueAt[line] = i;
    closeOf[open] = line;
  } else {
    const parent = depth > 0 ? stack[depth - 1]! : -1;
    let value = i;
    if (parent >= 0) {
      position[line] = children[parent]++;
      if (kinds[parent] === OPEN_OBJECT) {
        if (first !== QUOTE) return false;
        const keyEnd = stringEnd(text, i, contentEnd);
        if (
          keyEnd < 0 ||
          text.charCodeAt(keyEnd) !== COLON ||
          text.charCodeAt(keyEnd + 1) !== SPACE
        )
          return false;
        value = keyEnd + 2;
      } else {
        parentIsArray[line] = 1;
      }
    }
    valueAt[line] = value;
    const v = text.charCodeAt(value);
    const single = contentEnd === value + 1;
    if (v === LBRACE && single) {
      kinds[line] = OPEN_OBJECT;
      stack.push(line);
    } else if (v === LBRACKET && single) {
      kinds[line] = OPEN_ARRAY;
      stack.push(line);
    } else if (v === LBRACE) {
      if (contentEnd !== value + 2 || text.charCodeAt(value + 1) !== RBRACE) return false;
      kinds[line] = EMPTY_OBJECT;
    } else if (v === LBRACKET) {
      if (contentEnd !== value + 2 || text.charCodeAt(value + 1) !== RBRACKET) return false;
      kinds[line] = EMPTY_ARRAY;
    } else {
      // One value fills the rest of the line: a string closing at its end, a literal, or a
      // number's characters. A string's inside is not walked here (most of a document is
      // strings); decoding it when it is shown checks it, and a line that fails shows as text.
      if (
        v === QUOTE ? !closesString(text, value, contentEnd) : !plainScalar(text, value, contentEnd)
      ) {
        return false;
      }
      kinds[line] = SCALAR;
    }
  }
  return true;
}

// Indexes `text` when it has the back end's layout; null otherwise.
export function indexRawJson(text: string): RawJsonIndex | null {
  let length = text.length;
  while (
    length > 0 &&
    (text.charCodeAt(length - 1) === NEWLINE || text.charCodeAt(length - 1) === CR)
  )
    length--;
  if (length === 0) return null;
  // Lines are counted first so every table is allocated once, at its final size.
  let lineCount = 1;
  for (let i = text.indexOf("\n"); i >= 0 && i < length; i = text.indexOf("\n", i + 1)) lineCount++;

  const starts = new Int32Array(lineCount);
  const ends = new Int32Array(lineCount);
  const kinds = new Uint8Array(lineCount);
  const depths = new Int32Array(lineCount);
  const valueAt = new Int32Array(lineCount);
  const closeOf = new Int32Array(lineCount).fill(-1);
  const children = new Int32Array(lineCount);
  const position = new Int32Array(lineCount);
  const parentIsArray = new Uint8Array(lineCount);

  const ix: RawJsonIndex = {
    text,
    lineCount,
    starts,
    ends,
    kinds,
    depths,
    valueAt,
    closeOf,
    children,
    position,
    parentIsArray,
  };
  // Open blocks, innermost last: their lines.
  const stack: number[] = [];
  let pos = 0;
  for (let line = 0; line < lineCount; line++) {
    let end = text.indexOf("\n", pos);
    if (end < 0 || end > length) end = length;
    if (!indexLine(ix, stack, line, pos, end)) return null;
    pos = end + 1;
  }
  if (stack.length !== 0) return null;
  return ix;
}

// A member's name, an element's index, or null for the root.
export function keyAt(index: RawJsonIndex, line: number): string | null {
  const { parentIsArray, position, text, starts, depths, valueAt } = index;
  if (depths[line] === 0) return null;
  if (parentIsArray[line]) return String(position[line]);
  // The member name: the string before ": ", after the line's indentation.
  const from = starts[line]! + 2 * depths[line]!;
  const literal = text.slice(from, valueAt[line]! - 2);
  try {
    return JSON.parse(literal) as string;
  } catch {
    return literal.slice(1, -1); // a stray escape: the name as written
  }
}

function isBlockKind(kind: number): boolean {
  return kind !== SCALAR && kind !== CLOSE;
}

function isArrayKind(kind: number): boolean {
  return kind === OPEN_ARRAY || kind === EMPTY_ARRAY;
}

export class RawJsonLines {
  readonly count: number;
  // Shown lines in order, each as (text line × 2 + part): part 1 is the closing line that an
  // open empty block adds below its summary.
  private readonly shown: Int32Array;

  constructor(
    private readonly index: RawJsonIndex,
    private readonly expandAll: boolean,
    private readonly choices: ReadonlyMap<string, boolean>,
  ) {
    const { lineCount, kinds, depths, closeOf } = index;
    let shown = new Int32Array(lineCount + 16);
    let n = 0;
    const push = (v: number) => {
      if (n === shown.length) {
        const grown = new Int32Array(shown.length * 2);
        grown.set(shown);
        shown = grown;
      }
      shown[n++] = v;
    };
    for (let line = 0; line < lineCount; line++) {
      push(line * 2);
      const kind = kinds[line]!;
      if (!isBlockKind(kind)) continue;
      // Paths (a block's line) are built only when a hand-made choice could apply.
      const open =
        choices.size === 0
          ? expandAll || depths[line]! < 2
          : isOpen(String(line), depths[line]!, expandAll, choices);
      if (kind === EMPTY_OBJECT || kind === EMPTY_ARRAY) {
        if (open) push(line * 2 + 1);
      } else if (!open) {
        line = closeOf[line]!; // the closed block shows its summary only
      }
    }
    this.shown = shown;
    this.count = n;
  }

  line(index: number): JsonLine {
    const code = this.shown[index]!;
    const line = code >> 1;
    const { kinds, depths, text, valueAt, ends, children } = this.index;
    const kind = kinds[line]!;
    const depth = depths[line]!;
    if (kind === CLOSE)
      return { kind: "close", depth, array: text.charCodeAt(valueAt[line]!) === RBRACKET };
    if (code & 1) return { kind: "close", depth, array: kind === EMPTY_ARRAY };
    const key = keyAt(this.index, line);
    if (kind === SCALAR) {
      const token = text.slice(valueAt[line]!, ends[line]!);
      let value: null | boolean | number | string;
      try {
        value = JSON.parse(token) as typeof value;
      } catch {
        value = token; // not a JSON value after all: shown as the text it is
      }
      return { kind: "leaf", key, depth, value };
    }
    const path = String(line);
    const expanded = isOpen(path, depth, this.expandAll, this.choices);
    return {
      kind: "open",
      path,
      key,
      depth,
      array: isArrayKind(kind),
      count: children[line]!,
      expanded,
    };
  }

  lines(start: number, end: number): JsonLine[] {
    const out: JsonLine[] = [];
    for (let i = Math.max(0, start); i < Math.min(end, this.count); i++) out.push(this.line(i));
    return out;
  }

  // The shown line of a top-level member (by key, or index for an array), or -1.
  topLevelLine(id: string): number {
    for (const line of rootMembers(this.index)) {
      if (keyAt(this.index, line) === id) return this.shownIndexOf(line * 2);
    }
    return -1;
  }

  // The text line a shown line comes from, or -1 for the closing line an open empty block adds.
  textLineAt(shownIndex: number): number {
    const code = this.shown[shownIndex];
    return code === undefined || code & 1 ? -1 : code >> 1;
  }

  // Where a text line is shown, or -1 while a closed block hides it.
  shownIndexOfLine(line: number): number {
    return this.shownIndexOf(line * 2);
  }

  private shownIndexOf(code: number): number {
    let lo = 0;
    let hi = this.count - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const v = this.shown[mid]!;
      if (v === code) return mid;
      if (v < code) lo = mid + 1;
      else hi = mid - 1;
    }
    return -1;
  }
}

// The lines of the blocks that hold a text line, outermost first.
export function enclosingBlocks(index: RawJsonIndex, line: number): number[] {
  const { depths, kinds } = index;
  const out: number[] = [];
  let wanted = (depths[line] ?? 0) - 1;
  for (let j = line - 1; j >= 0 && wanted >= 0; j--) {
    if (depths[j] === wanted && (kinds[j] === OPEN_OBJECT || kinds[j] === OPEN_ARRAY)) {
      out.push(j);
      wanted--;
    }
  }
  return out.reverse();
}

// The text of one line as the back end wrote it (without a final comma).
export function rawLineText(index: RawJsonIndex, line: number): string {
  return index.text.slice(index.starts[line]!, index.ends[line]!);
}

// The lines of the root's members (none for a scalar root or an empty block).
function* rootMembers(index: RawJsonIndex): Generator<number> {
  const { kinds, closeOf } = index;
  if (kinds[0] !== OPEN_OBJECT && kinds[0] !== OPEN_ARRAY) return;
  for (let line = 1; line < closeOf[0]!;) {
    yield line;
    const kind = kinds[line]!;
    line = kind === OPEN_OBJECT || kind === OPEN_ARRAY ? closeOf[line]! + 1 : line + 1;
  }
}

// The "Keys" context from the index: the root's members (or indices) with their badges.
export function rawKeyItems(index: RawJsonIndex): SidebarItem[] {
  const { kinds, children, text, valueAt } = index;
  const items: SidebarItem[] = [];
  for (const line of rootMembers(index)) {
    const key = keyAt(index, line)!;
    const kind = kinds[line]!;
    let badge: string;
    if (kind === OPEN_ARRAY || kind === EMPTY_ARRAY) badge = `[${children[line]}]`;
    else if (kind === OPEN_OBJECT || kind === EMPTY_OBJECT) badge = `{${children[line]}}`;
    else {
      const c = text.charCodeAt(valueAt[line]!);
      badge =
        c === QUOTE
          ? "string"
          : c === 110 /* n */
            ? "null"
            : c === 116 /* t */ || c === 102 /* f */
              ? "boolean"
              : "number";
    }
    items.push({ id: key, label: key, badge });
  }
  return items;
}
