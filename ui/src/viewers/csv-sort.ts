// Sorting and column facts for the CSV table.
import type { SortDirection } from "../commands/types";
import type { SidebarItem } from "../stores/app";

const NUMERIC = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

// A cell counts as a number when, trimmed, it is empty (read as 0) or a complete numeric literal.
export function numericValue(text: string): number | null {
  const t = text.trim();
  if (t === "") return 0;
  return NUMERIC.test(t) ? Number(t) : null;
}

export interface SortState {
  column: number | null;
  ascending: boolean;
}

export function sortStateFromView(
  column: number | null,
  direction: SortDirection | null,
): SortState {
  return { column, ascending: direction !== "Desc" };
}

// A header click: the sorted column flips direction, any other column becomes sorted ascending.
export function nextSort(state: SortState, column: number): SortState {
  if (state.column === column) return { column, ascending: !state.ascending };
  return { column, ascending: true };
}

const collator = new Intl.Collator();

// Row indices in display order. Numbers compare by value, everything else by the locale's
// collation; equal rows keep their file order. Cells missing from short rows count as empty.
export function sortedOrder(rows: readonly (readonly string[])[], state: SortState): number[] {
  const order = rows.map((_, i) => i);
  const col = state.column;
  if (col === null) return order;
  const texts = rows.map((r) => r[col] ?? "");
  const numbers = texts.map(numericValue);
  const sign = state.ascending ? 1 : -1;
  order.sort((i, j) => {
    const a = numbers[i]!;
    const b = numbers[j]!;
    const c = a !== null && b !== null ? a - b : collator.compare(texts[i]!, texts[j]!);
    return c !== 0 ? sign * c : i - j;
  });
  return order;
}

// "num" when each of the first 20 rows holds a non-empty number in the column (vacuously true
// for a table without rows), "text" otherwise.
export function columnKind(rows: readonly (readonly string[])[], column: number): "num" | "text" {
  const sample = rows.slice(0, 20);
  for (const row of sample) {
    const cell = (row[column] ?? "").trim();
    if (cell === "" || numericValue(cell) === null) return "text";
  }
  return "num";
}

export function columnItems(
  headers: readonly string[],
  rows: readonly (readonly string[])[],
): SidebarItem[] {
  return headers.map((h, i) => ({ id: String(i), label: h, badge: columnKind(rows, i) }));
}

// Column widths for a fixed table layout, estimated from the header and a sample of rows so
// that the widths do not jump while rows scroll in and out. Cells are capped at 300 px.
export function estimateColumnWidths(
  headers: readonly string[],
  rows: readonly (readonly string[])[],
  columnCount: number,
  charWidth = 7.4,
): number[] {
  const widths: number[] = [];
  const sample = rows.length > 200 ? rows.slice(0, 200) : rows;
  for (let c = 0; c < columnCount; c++) {
    let chars = (headers[c] ?? "").length * 1.1 + 2; // header text is upper case and spaced
    for (const row of sample) chars = Math.max(chars, (row[c] ?? "").length);
    widths.push(Math.round(Math.min(300, Math.max(60, chars * charWidth + 24))));
  }
  return widths;
}
