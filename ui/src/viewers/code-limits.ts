// Beyond these sizes a source file stays in its plain, line-numbered form: highlighting it
// would cost the reader many seconds of work and hundreds of thousands of coloured spans for
// little gain. The plain form of a 100 000-line file opens at once.
export const HIGHLIGHT_MAX_LINES = 20_000;
export const HIGHLIGHT_MAX_CHARS = 1_500_000;

export function shouldHighlight(lineCount: number, chars: number): boolean {
  return lineCount <= HIGHLIGHT_MAX_LINES && chars <= HIGHLIGHT_MAX_CHARS;
}

// Up to this many lines every line is an element (so the web view's own find and selection
// see the whole file); longer files draw only the lines near the viewport.
export const RENDER_ALL_LINES = 3000;

// The source split into lines, "\r" of a CRLF line end dropped. A final line end does not start
// another line, matching the line count.
export function sourceLines(raw: string): string[] {
  const lines = raw.split("\n");
  if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
  for (let i = 0; i < lines.length; i++)
    if (lines[i]!.endsWith("\r")) lines[i] = lines[i]!.slice(0, -1);
  return lines;
}

// The widest line in character cells (tabs at 8), so the scroll width does not change while
// lines scroll in and out.
export function widestLine(lines: readonly string[]): number {
  let widest = 0;
  for (const line of lines) {
    let width = line.length;
    for (let i = line.indexOf("\t"); i >= 0; i = line.indexOf("\t", i + 1)) width += 7;
    if (width > widest) widest = width;
  }
  return widest;
}
