// The JSON tree's lines without building them all. Counting the lines of every open block is
// one walk that allocates only a table of running totals per block; a line is then found by
// descending from the root with binary searches, so only the lines on screen are ever built.
// For a document of a million lines this turns seconds of work before the first paint into a
// fraction of that, and a block opened or closed costs one more count.
import { childPath, isOpen, ROOT_PATH, type JsonLine, type JsonValue } from "./json-tree";

interface BlockCount {
  total: number; // lines of the block: its summary, its open contents and its closing line
  ends: Int32Array | null; // running totals of the children's lines (null when closed)
  keys: string[] | null; // an object's member names, looked up once
}

export class JsonLines {
  readonly count: number;
  private readonly counts = new Map<object, BlockCount>();

  constructor(
    private readonly root: JsonValue,
    private readonly expandAll: boolean,
    private readonly choices: ReadonlyMap<string, boolean>,
  ) {
    this.count = isBlock(root) ? this.countBlock(root, ROOT_PATH, 0) : 1;
  }

  private countBlock(value: object, path: string, depth: number): number {
    if (!isOpen(path, depth, this.expandAll, this.choices)) {
      this.counts.set(value, { total: 1, ends: null, keys: null });
      return 1;
    }
    const array = Array.isArray(value);
    const keys = array ? null : Object.keys(value);
    const n = array ? (value as JsonValue[]).length : keys!.length;
    const ends = new Int32Array(n);
    let sum = 0;
    for (let i = 0; i < n; i++) {
      const v = array
        ? (value as JsonValue[])[i]!
        : (value as Record<string, JsonValue>)[keys![i]!]!;
      // Paths are built only for blocks, and only where a hand-made choice could apply.
      sum += isBlock(v)
        ? this.countBlock(
            v,
            this.choices.size > 0 ? childPath(path, array ? i : keys![i]!) : "",
            depth + 1,
          )
        : 1;
      ends[i] = sum;
    }
    const total = sum + 2;
    this.counts.set(value, { total, ends, keys });
    return total;
  }

  // Line `index` (0-based) of the tree as it is currently opened.
  line(index: number): JsonLine {
    let value: JsonValue = this.root;
    let key: string | null = null;
    let path = ROOT_PATH;
    let depth = 0;
    let offset = index;
    for (;;) {
      if (!isBlock(value)) return { kind: "leaf", key, depth, value };
      const array = Array.isArray(value);
      const info = this.counts.get(value)!;
      if (offset === 0) {
        const n = array ? (value as JsonValue[]).length : Object.keys(value).length;
        return { kind: "open", path, key, depth, array, count: n, expanded: info.ends !== null };
      }
      if (offset === info.total - 1) return { kind: "close", depth, array };
      const ends = info.ends!;
      const inner = offset - 1;
      // The first child whose running total passes `inner`.
      let lo = 0;
      let hi = ends.length - 1;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (ends[mid]! > inner) hi = mid;
        else lo = mid + 1;
      }
      offset = inner - (lo > 0 ? ends[lo - 1]! : 0);
      if (array) {
        value = (value as JsonValue[])[lo]!;
        key = String(lo);
        path = childPath(path, lo);
      } else {
        const k = info.keys![lo]!;
        value = (value as Record<string, JsonValue>)[k]!;
        key = k;
        path = childPath(path, k);
      }
      depth++;
    }
  }

  lines(start: number, end: number): JsonLine[] {
    const out: JsonLine[] = [];
    for (let i = Math.max(0, start); i < Math.min(end, this.count); i++) out.push(this.line(i));
    return out;
  }

  // The line of a top-level member (by key, or index for an array), or -1.
  topLevelLine(id: string): number {
    const root = this.root;
    if (!isBlock(root)) return -1;
    const info = this.counts.get(root)!;
    if (!info.ends) return -1;
    const index = Array.isArray(root) ? Number(id) : info.keys!.indexOf(id);
    if (!Number.isInteger(index) || index < 0 || index >= info.ends.length) return -1;
    return 1 + (index > 0 ? info.ends[index - 1]! : 0);
  }
}

function isBlock(v: JsonValue): v is JsonValue[] | { [key: string]: JsonValue } {
  return v !== null && typeof v === "object";
}
