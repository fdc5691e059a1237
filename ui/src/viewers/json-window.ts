// The lines of a big JSON document, laid out in the back end and fetched a block at a time
// around what is on screen. The page keeps a bounded number of blocks and, for folding, only
// the blocks opened or closed by hand: never a string per line of the whole document.
import { jsonLines } from "../commands/bindings";
import type { JsonFolding, JsonOrder, JsonWindowLine } from "../commands/types";
import type { JsonLine } from "./json-tree";

export const BLOCK = 200;
const KEEP_BLOCKS = 30;

// The hand-made choices as the back end takes them: [line, open] pairs in line order.
export function foldingOf(expandAll: boolean, choices: ReadonlyMap<number, boolean>): JsonFolding {
  return {
    expand_all: expandAll,
    choices: [...choices.entries()].sort((a, b) => a[0] - b[0]),
  };
}

// What the tree draws for a served line (the same shape the in-page index gives).
export function drawnLine(l: JsonWindowLine): JsonLine {
  if (l.kind === "close") return { kind: "close", depth: l.depth, array: l.array === true };
  if (l.kind === "scalar") {
    let value: null | boolean | number | string;
    try {
      value = JSON.parse(l.value ?? "null") as typeof value;
    } catch {
      value = l.value ?? ""; // not a JSON value after all: shown as the text it is
    }
    return { kind: "leaf", key: l.key ?? null, depth: l.depth, value };
  }
  return {
    kind: "open",
    path: String(l.line),
    key: l.key ?? null,
    depth: l.depth,
    array: l.array === true,
    count: l.count ?? 0,
    expanded: l.open === true,
  };
}

export class JsonLineCache {
  private blocks = new Map<number, JsonWindowLine[]>();
  private pending = new Map<number, Promise<void>>();
  private disposed = false;
  // Lines shown under this folding; learnt from the first answer.
  total: number | null = null;
  error: string | null = null;

  constructor(
    private readonly path: string,
    private readonly order: JsonOrder,
    private readonly folding: JsonFolding,
    private readonly onChange: () => void,
  ) {}

  line(k: number): JsonWindowLine | undefined {
    return this.blocks.get(Math.floor(k / BLOCK))?.[k % BLOCK];
  }

  // Loads every block that shown lines [start, end) touch; resolves once they are in.
  async ensure(start: number, end: number): Promise<void> {
    const jobs: Promise<void>[] = [];
    const limit = this.total === null ? Math.max(end, start + 1) : Math.min(end, this.total);
    if (start >= limit) return;
    for (let b = Math.floor(Math.max(0, start) / BLOCK); b * BLOCK < limit; b++) {
      if (this.blocks.has(b)) continue;
      jobs.push(this.pending.get(b) ?? this.load(b));
    }
    await Promise.all(jobs);
  }

  private load(b: number): Promise<void> {
    const job = (async () => {
      const r = await jsonLines({
        path: this.path,
        order: this.order,
        start: b * BLOCK,
        count: BLOCK,
        ...this.folding,
      });
      this.pending.delete(b);
      if (this.disposed) return;
      if (r.status === "error") {
        this.error = r.error;
      } else {
        this.total = r.data.total;
        this.blocks.set(b, r.data.lines);
        // The blocks farthest from the one just loaded go first.
        while (this.blocks.size > KEEP_BLOCKS) {
          let far = b;
          for (const k of this.blocks.keys()) if (Math.abs(k - b) > Math.abs(far - b)) far = k;
          this.blocks.delete(far);
        }
      }
      this.onChange();
    })();
    this.pending.set(b, job);
    return job;
  }

  // The blocks held, for a check that the page's memory stays bounded.
  get heldBlocks(): number {
    return this.blocks.size;
  }

  dispose() {
    this.disposed = true;
    this.blocks.clear();
  }
}
