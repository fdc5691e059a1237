// A long plain text is shown as blocks of lines, each of which the browser may skip laying out
// while it is off screen, so that a log of a hundred thousand lines opens without a long freeze.
export const BLOCK_FROM_LINES = 5000;
// Small enough that a block coming into view is laid out well within a frame: a jump through
// the text lays out only the few blocks that land near the viewport.
export const LINES_PER_BLOCK = 100;

// The text cut after every `linesPerBlock`-th line end; joined back, the blocks are the text.
export function textBlocks(text: string, linesPerBlock = LINES_PER_BLOCK): string[] {
  const blocks: string[] = [];
  let start = 0;
  let lines = 0;
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) {
    if (++lines === linesPerBlock) {
      blocks.push(text.slice(start, i + 1));
      start = i + 1;
      lines = 0;
    }
  }
  if (start < text.length || blocks.length === 0) blocks.push(text.slice(start));
  return blocks;
}
