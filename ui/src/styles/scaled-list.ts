// A list too tall for the engine: millions of rows would need a scroll height of tens of
// millions of pixels, where layout runs out of range and painting loses pixel precision. Above
// MAX_LIST_PX the list keeps a physical height of MAX_LIST_PX and a "virtual" scroll offset
// over the real height: a jump of the scrollbar maps proportionally, while the wheel and the
// keys move the virtual offset by their own pixels (the view turns them into virtual steps).
import type { RowWindow } from "./virtual-window";

export const MAX_LIST_PX = 2_000_000;

export interface ListGeometry {
  head: number; // height of what sits above the rows inside the scroller (a sticky header)
  rowHeight: number;
  count: number;
  viewport: number; // the scroller's client height
}

export interface ListScale {
  rowsPx: number; // the physical height of the rows' area
  factor: number; // virtual pixels per physical pixel of scrolling; 1 when nothing is scaled
  maxVirtual: number; // the largest virtual scroll offset
}

export function listScale(g: ListGeometry, maxPx = MAX_LIST_PX): ListScale {
  const full = Math.max(0, g.count) * Math.max(0, g.rowHeight);
  const maxVirtual = Math.max(0, g.head + full - g.viewport);
  if (full <= maxPx) return { rowsPx: full, factor: 1, maxVirtual };
  const physicalRange = Math.max(1, g.head + maxPx - g.viewport);
  return { rowsPx: maxPx, factor: maxVirtual / physicalRange, maxVirtual };
}

export interface ScaledWindow extends RowWindow {
  topPx: number; // spacer above the first drawn row
  bottomPx: number; // spacer below the last drawn row
}

// The rows to draw when the scroller shows physical offset `scrollTop` standing for virtual
// offset `virtualTop`: the row at the virtual offset lands exactly where the viewport shows it.
export function scaledRowWindow(
  g: ListGeometry,
  scale: ListScale,
  scrollTop: number,
  virtualTop: number,
  overscan = 20,
): ScaledWindow {
  const { head, rowHeight, count, viewport } = g;
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0, topPx: 0, bottomPx: 0 };
  const vt = Math.max(0, Math.min(virtualTop, scale.maxVirtual));
  const top = Math.max(0, vt - head); // the virtual offset within the rows' area
  const first = Math.min(count - 1, Math.floor(top / rowHeight));
  const last = Math.ceil((top + Math.max(0, viewport)) / rowHeight);
  // Where row `first` sits in the rows' area, physically. Within the first physical pixels of
  // a scaled list the row cannot sit above the area's top; it then starts the area.
  const firstAt = Math.max(0, scrollTop + first * rowHeight - vt);
  let start = Math.max(0, first - overscan);
  // The rows drawn above `first` must fit above it.
  if ((first - start) * rowHeight > firstAt) start = first - Math.floor(firstAt / rowHeight);
  const end = Math.max(start, Math.min(count, last + overscan));
  const topPx = firstAt - (first - start) * rowHeight;
  const bottomPx = Math.max(0, scale.rowsPx - topPx - (end - start) * rowHeight);
  return { start, end, topPx, bottomPx };
}
