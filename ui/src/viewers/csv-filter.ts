// The table's filter row: what a user types under a column header, read as one condition the
// back end evaluates over the whole file.
//   text        cells containing the text (any case)
//   =text       cells equal to the text
//   >n  >=n  <n  <=n  a..b   numbers within the range (ends included; strict bounds are read
//                             as inclusive, which for a filter row is what people mean)
import type { CsvCondition } from "../commands/types";

const NUMBER = String.raw`[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?`;
const RANGE = new RegExp(`^(${NUMBER})?\\s*\\.\\.\\s*(${NUMBER})?$`);
const BOUND = new RegExp(`^(>=?|<=?)\\s*(${NUMBER})$`);

export function parseFilter(column: number, raw: string): CsvCondition | null {
  const text = raw.trim();
  if (text === "") return null;
  if (text.startsWith("=")) return { column, op: "equals", value: text.slice(1) };
  const range = RANGE.exec(text);
  if (range && (range[1] !== undefined || range[2] !== undefined)) {
    return {
      column,
      op: "range",
      min: range[1] !== undefined ? Number(range[1]) : null,
      max: range[2] !== undefined ? Number(range[2]) : null,
    };
  }
  const bound = BOUND.exec(text);
  if (bound) {
    const n = Number(bound[2]);
    return bound[1]!.startsWith(">")
      ? { column, op: "range", min: n, max: null }
      : { column, op: "range", min: null, max: n };
  }
  return { column, op: "contains", value: text };
}

export function filterConditions(texts: readonly string[]): CsvCondition[] {
  const out: CsvCondition[] = [];
  texts.forEach((t, c) => {
    const cond = parseFilter(c, t ?? "");
    if (cond) out.push(cond);
  });
  return out;
}

// One record in CSV form: fields with a delimiter, a quote or a line end are quoted.
export function toCsvRecord(fields: readonly string[], delimiter = ","): string {
  return fields
    .map((f) => (/["\r\n]/.test(f) || f.includes(delimiter) ? `"${f.replace(/"/g, '""')}"` : f))
    .join(delimiter);
}
