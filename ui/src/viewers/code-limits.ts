// Beyond these sizes a source file stays in its plain, line-numbered form: highlighting it
// would cost the reader many seconds of work and hundreds of thousands of coloured spans for
// little gain. The plain form of a 100 000-line file opens at once.
export const HIGHLIGHT_MAX_LINES = 20_000;
export const HIGHLIGHT_MAX_CHARS = 1_500_000;

export function shouldHighlight(lineCount: number, chars: number): boolean {
  return lineCount <= HIGHLIGHT_MAX_LINES && chars <= HIGHLIGHT_MAX_CHARS;
}

// The gutter's numbers as one text, so a long file costs one text node rather than one element
// per line.
export function gutterText(lineCount: number): string {
  const parts = new Array<string>(Math.max(0, lineCount));
  for (let i = 0; i < parts.length; i++) parts[i] = String(i + 1);
  return parts.join("\n");
}
