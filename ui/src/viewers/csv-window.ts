// The rows of a windowed CSV table, fetched from the back end a block at a time around what
// is on screen. Only a bounded number of blocks is kept, so the page's memory stays flat
// however long the file is.
import { csvRows } from "../commands/bindings";
import type { CsvCondition, CsvSortArg } from "../commands/types";

export const BLOCK = 500;
const KEEP_BLOCKS = 24;

export interface CsvQuery {
  sort?: CsvSortArg;
  filter?: CsvCondition[];
}

export interface LoadedRow {
  cells: string[];
  index: number; // the row's place in the file
}

export class CsvRowCache {
  private blocks = new Map<number, LoadedRow[]>();
  private pending = new Map<number, Promise<void>>();
  private generation = 0;
  total: number;
  // A filtered table's length is learnt from its first answer; until then every block asked
  // for is fetched.
  private totalKnown: boolean;
  error: string | null = null;
  // Some row fetched so far had a cell cut to what the back end sends (64 KB).
  cellsTruncated = false;

  constructor(
    private path: string,
    private query: CsvQuery,
    total: number | null,
    private onChange: () => void,
  ) {
    this.total = total ?? 0;
    this.totalKnown = total !== null;
  }

  row(k: number): LoadedRow | undefined {
    return this.blocks.get(Math.floor(k / BLOCK))?.[k % BLOCK];
  }

  // Loads every block that rows [start, end) touch; resolves once they are in.
  async ensure(start: number, end: number): Promise<void> {
    const jobs: Promise<void>[] = [];
    const limit = this.totalKnown ? Math.min(end, this.total) : end;
    for (let b = Math.floor(start / BLOCK); b * BLOCK < limit; b++) {
      if (this.blocks.has(b)) continue;
      jobs.push(this.pending.get(b) ?? this.load(b));
    }
    await Promise.all(jobs);
  }

  private load(b: number): Promise<void> {
    const generation = this.generation;
    const job = (async () => {
      const r = await csvRows({ path: this.path, start: b * BLOCK, count: BLOCK, ...this.query });
      this.pending.delete(b);
      if (generation !== this.generation) return;
      if (r.status === "error") {
        this.error = r.error;
      } else {
        this.total = r.data.total;
        this.totalKnown = true;
        if (r.data.cells_truncated) this.cellsTruncated = true;
        this.blocks.set(
          b,
          r.data.rows.map((cells, i) => ({ cells, index: r.data.indices[i]! })),
        );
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

  // Reads rows [start, end) in order, whatever is cached (for copying a column).
  async *range(start: number, end: number): AsyncGenerator<LoadedRow> {
    for (let s = start; s < Math.min(end, this.total); s += 5000) {
      const r = await csvRows({ path: this.path, start: s, count: 5000, ...this.query });
      if (r.status === "error") throw new Error(r.error);
      for (let i = 0; i < r.data.rows.length; i++)
        yield { cells: r.data.rows[i]!, index: r.data.indices[i]! };
    }
  }

  dispose() {
    this.generation++;
    this.blocks.clear();
  }
}
