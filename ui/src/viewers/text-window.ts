// The lines of a large text, fetched from the back end a block at a time around what is on
// screen. The head that open_file already sent stands in for the first blocks, and only a
// bounded number of fetched blocks is kept, so the page's memory stays flat however long the
// file is.
import { textLines, textSearch } from "../commands/bindings";
import type { FindMatch } from "../stores/find";

export const TEXT_BLOCK = 500;
const KEEP_BLOCKS = 24;

export interface WindowLine {
  text: string;
  cut: boolean; // shortened by the back end: the line goes on in the file
}

// The complete lines of open_file's head: every line up to its last line end, without the line
// ends ("\r\n" or "\n"). A head without a line end is one line cut short (a single line longer
// than the reply), unless it is the whole text.
export function headLines(head: string, complete: boolean): WindowLine[] {
  const out: WindowLine[] = [];
  let start = 0;
  for (let i = head.indexOf("\n"); i >= 0; i = head.indexOf("\n", start)) {
    const end = i > start && head.charCodeAt(i - 1) === 13 ? i - 1 : i;
    out.push({ text: head.slice(start, end), cut: false });
    start = i + 1;
  }
  if (start < head.length) out.push({ text: head.slice(start), cut: !complete });
  return out;
}

export class TextLineCache {
  private blocks = new Map<number, WindowLine[]>();
  private pending = new Map<number, Promise<void>>();
  private disposed = false;
  error: string | null = null;

  constructor(
    private path: string,
    readonly count: number,
    private head: WindowLine[],
    private onChange: () => void,
  ) {}

  line(k: number): WindowLine | undefined {
    if (k < this.head.length && !this.head[k]!.cut) return this.head[k];
    return this.blocks.get(Math.floor(k / TEXT_BLOCK))?.[k % TEXT_BLOCK] ?? this.head[k];
  }

  // Whether every line of [start, end) can be drawn from what the page holds.
  has(start: number, end: number): boolean {
    for (let k = start; k < Math.min(end, this.count); k++) if (!this.line(k)) return false;
    return true;
  }

  // Loads every block that lines [start, end) touch and the head does not cover; resolves once
  // they are in.
  async ensure(start: number, end: number): Promise<void> {
    const jobs: Promise<void>[] = [];
    const limit = Math.min(end, this.count);
    for (let b = Math.floor(Math.max(0, start) / TEXT_BLOCK); b * TEXT_BLOCK < limit; b++) {
      if (this.blocks.has(b) || this.coveredByHead(b)) continue;
      jobs.push(this.pending.get(b) ?? this.load(b));
    }
    await Promise.all(jobs);
  }

  private coveredByHead(b: number): boolean {
    const last = Math.min(this.count, (b + 1) * TEXT_BLOCK) - 1;
    return last < this.head.length && !this.head[last]!.cut;
  }

  private load(b: number): Promise<void> {
    const job = (async () => {
      const r = await textLines(this.path, b * TEXT_BLOCK, TEXT_BLOCK);
      this.pending.delete(b);
      if (this.disposed) return;
      if (r.status === "error") {
        this.error = r.error;
      } else {
        const cut = new Set(r.data.cut);
        this.blocks.set(
          b,
          r.data.lines.map((text, i) => ({ text, cut: cut.has(i) })),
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

  dispose() {
    this.disposed = true;
    this.blocks.clear();
  }
}

// Find over the whole file, done by the back end: the page holds only windows of it. Offsets
// inside a line are found again when the line is drawn.
export async function searchTextFile(
  path: string,
  query: string,
  caseSensitive: boolean,
): Promise<FindMatch[]> {
  if (query === "") return [];
  const r = await textSearch(path, query, caseSensitive);
  if (r.status === "error") throw new Error(r.error);
  return r.data.lines.map((unit, k) => ({
    unit,
    ordinal: r.data.ordinals[k]!,
    start: 0,
    end: 0,
  }));
}
