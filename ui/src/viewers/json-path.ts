// Paths of JSON nodes: written for copying in the two forms people paste elsewhere (JSONPath's
// `$.a.b[3]` and jq's `.a.b[3]`), read back from what a user types, and resolved against the
// line index of the back end's layout.
import { enclosingBlocks, keyAt, type RawJsonIndex } from "./json-raw-lines";

export type PathSegment = string | number;

const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;

// JSONPath: "$", ".name" for identifier-like names, "[3]" for elements, and ["…"] with the
// name JSON-escaped for any other name.
export function formatJsonPath(segments: readonly PathSegment[]): string {
  let out = "$";
  for (const s of segments) {
    if (typeof s === "number") out += `[${s}]`;
    else out += IDENTIFIER.test(s) ? `.${s}` : `[${JSON.stringify(s)}]`;
  }
  return out;
}

// jq: "." alone for the whole document; ".name", "[3]" and ["…"] as above, with a leading "."
// before a first segment in brackets (`.["a b"]`, `.[0]`), which every jq release accepts.
export function formatJqPath(segments: readonly PathSegment[]): string {
  let out = "";
  for (const s of segments) {
    const bracket =
      typeof s === "number" ? `[${s}]` : IDENTIFIER.test(s) ? null : `[${JSON.stringify(s)}]`;
    if (bracket === null) out += `.${s as string}`;
    else out += out === "" ? `.${bracket}` : bracket;
  }
  return out === "" ? "." : out;
}

// Reads a path in either form ("$.a[0]", ".a[0]", "a.b", `$["a b"]`, `.a.["b"]`, ['x']);
// null when it cannot be read.
export function parsePath(text: string): PathSegment[] | null {
  let s = text.trim();
  if (s.startsWith("$")) s = s.slice(1);
  const out: PathSegment[] = [];
  let i = 0;
  // A bare name at the very start ("a.b") reads as ".a.b".
  if (s !== "" && s[0] !== "." && s[0] !== "[") s = "." + s;
  while (i < s.length) {
    const c = s[i]!;
    if (c === ".") {
      i++;
      if (i >= s.length) break; // "." alone, or a trailing dot
      if (s[i] === "[") continue;
      const m = /^[^.[\]]+/.exec(s.slice(i));
      if (!m) return null;
      out.push(m[0]);
      i += m[0].length;
    } else if (c === "[") {
      const rest = s.slice(i + 1);
      const num = /^\s*(\d+)\s*\]/.exec(rest);
      if (num) {
        out.push(Number(num[1]));
        i += 1 + num[0].length;
        continue;
      }
      const quoted = /^\s*("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')\s*\]/.exec(rest);
      if (!quoted) return null;
      const lit = quoted[1]!;
      try {
        out.push(
          lit[0] === '"'
            ? (JSON.parse(lit) as string)
            : (JSON.parse(
                `"${lit.slice(1, -1).replace(/\\'/g, "'").replace(/"/g, '\\"')}"`,
              ) as string),
        );
      } catch {
        return null;
      }
      i += 1 + quoted[0].length;
    } else {
      return null;
    }
  }
  return out;
}

function isBlock(index: RawJsonIndex, line: number): boolean {
  const k = index.kinds[line]!;
  return k === 1 || k === 2; // an open object or array
}

function segmentOf(index: RawJsonIndex, line: number): PathSegment {
  return index.parentIsArray[line] ? index.position[line]! : keyAt(index, line)!;
}

// The path of the node on a text line (a closing line belongs to the block it closes).
export function segmentsOfLine(index: RawJsonIndex, line: number): PathSegment[] {
  let at = line;
  if (index.kinds[line] === 5) {
    for (let j = line - 1; j >= 0; j--)
      if (index.closeOf[j] === line) {
        at = j;
        break;
      }
  }
  const lines = [...enclosingBlocks(index, at), at].filter((l) => index.depths[l]! > 0);
  return lines.map((l) => segmentOf(index, l));
}

// The text line of the node at `segments`, or -1 when the document has none there. With
// duplicate keys the first member of that name is taken.
export function lineOfPath(index: RawJsonIndex, segments: readonly PathSegment[]): number {
  let line = 0;
  for (const seg of segments) {
    if (!isBlock(index, line)) return -1;
    const array = index.kinds[line] === 2;
    if (array !== (typeof seg === "number")) return -1;
    let found = -1;
    for (let child = line + 1; child < index.closeOf[line]!;) {
      if (array ? index.position[child] === seg : keyAt(index, child) === seg) {
        found = child;
        break;
      }
      child = isBlock(index, child) ? index.closeOf[child]! + 1 : child + 1;
    }
    if (found < 0) return -1;
    line = found;
  }
  return line;
}

// The JSON text of the node on a text line, without its key, its indentation taken off.
export function valueTextOfLine(index: RawJsonIndex, line: number): string {
  const { text, valueAt, ends, closeOf, depths } = index;
  if (!isBlock(index, line)) return text.slice(valueAt[line]!, ends[line]!);
  const indent = 2 * depths[line]!;
  const lines = text.slice(valueAt[line]!, ends[closeOf[line]!]!).split("\n");
  return lines.map((l, k) => (k === 0 ? l : l.slice(indent))).join("\n");
}
