// The slice of a long list of equal-height rows that needs to exist as elements: the rows
// inside the viewport plus a margin on each side, so that scrolling never shows a gap.
export interface RowWindow {
  start: number; // first rendered row
  end: number; // one past the last rendered row
}

export function rowWindow(
  scrollTop: number, // how far the list's top has scrolled above the viewport's top
  viewport: number,
  rowHeight: number,
  count: number,
  overscan = 20,
): RowWindow {
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const last = Math.ceil((Math.max(0, scrollTop) + Math.max(0, viewport)) / rowHeight);
  const start = Math.max(0, Math.min(count, first - overscan));
  const end = Math.max(start, Math.min(count, last + overscan));
  return { start, end };
}
