// The numbers behind the main layout: how the title collapses, how the bottom bar scales and
// how a resize drag turns pointer movement into a size.
import { TITLE_AREA_HEIGHT } from "../stores/layout";

export { TITLE_AREA_HEIGHT };
export const COLLAPSED_HEADER_HEIGHT = 50;
export const SHEET_OVERLAP = 12;
export const HIDDEN_SIDEBAR_GUTTER = 50;
export const SIDEBAR_MIN = 160;
export const SIDEBAR_MAX = 400;
export const BAR_MIN = 28;
export const BAR_MAX = 80;
export const BASE_BAR_HEIGHT = 36;
export const DRAG_THRESHOLD = 4;
export const SETTINGS_PEEK_HEIGHT = 100;

// Small windows: the sidebars dock beside the sheet only while the sheet keeps at least this
// width; otherwise they float over it (still opened by shortcut and edge zone) and the sheet
// takes the width it has with both sidebars hidden.
export const MIN_SHEET_WIDTH = 600;

export function sidebarsFloat(
  windowWidth: number,
  leftDocked: number,
  rightDocked: number,
): boolean {
  return windowWidth - leftDocked - rightDocked < MIN_SHEET_WIDTH;
}

export const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value));

export interface TitleCollapse {
  headerHeight: number;
  titleOpacity: number;
  smallTitleOpacity: number;
  smallTitleShift: number;
}

export function titleCollapse(scrollTop: number): TitleCollapse {
  const headerHeight = Math.max(
    COLLAPSED_HEADER_HEIGHT,
    TITLE_AREA_HEIGHT - Math.max(0, scrollTop),
  );
  const p = (TITLE_AREA_HEIGHT - headerHeight) / (TITLE_AREA_HEIGHT - COLLAPSED_HEADER_HEIGHT);
  const titleOpacity = p < 0.5 ? 1 : Math.max(0, 1 - (p - 0.5) * 2);
  const smallTitleOpacity = p < 0.6 ? 0 : Math.min(1, (p - 0.6) * 2.5);
  return {
    headerHeight,
    titleOpacity,
    smallTitleOpacity,
    smallTitleShift: (1 - smallTitleOpacity) * 8,
  };
}

// The big title sits on the board between the window's top edge and the sheet. At 80 px one line
// fills that space; a longer title steps down in size until it fits, on one line while it can,
// otherwise on two, and only below the smallest size does it break inside words and end in an
// ellipsis. Without this a two-line title (152 px at 80 px) rose above the top of the window.
export const TITLE_FONT_MAX = 80;
export const TITLE_FONT_MIN = 36;
export const TITLE_LINE_HEIGHT = 0.95;
export const TITLE_SIDE_PADDING = 28;
export const TITLE_TOP_ROOM = 12;
// Room for the text: from a little below the window top down to the sheet's top edge.
export const TITLE_TEXT_HEIGHT = TITLE_AREA_HEIGHT - SHEET_OVERLAP - TITLE_TOP_ROOM;

/**
 * How much the big title shrinks (1 = not at all) when the header has collapsed to `header`:
 * the text, `textHeight` tall with its bottom on the sheet's resting top edge, keeps its top
 * edge and scales so its bottom stays above the rising sheet. Bottom-anchored text with nothing
 * behind it would otherwise be sliced by the sheet for the first 60 px of every scroll.
 */
export function titleShrink(header: number, textHeight: number): number {
  if (textHeight <= 0) return 1;
  const risen = Math.max(0, TITLE_AREA_HEIGHT - header);
  return Math.max(0, Math.min(1, 1 - risen / textHeight));
}

export interface TitleBox {
  width: number; // laid-out width of the title at a size, with words kept whole
  height: number; // laid-out height at that size, unclamped
}

export interface TitleFit {
  size: number;
  // True when even the smallest size does not fit: words may break and the text is clamped.
  squeezed: boolean;
}

// The largest whole pixel size whose layout fits `width` × TITLE_TEXT_HEIGHT. `measure` lays the
// title out at a size (words unbroken) and reports its box; layout grows with size, so a
// binary search finds the answer in a handful of measurements.
export function fitTitle(width: number, measure: (size: number) => TitleBox): TitleFit {
  const fits = (size: number) => {
    const box = measure(size);
    return box.width <= width + 0.5 && box.height <= TITLE_TEXT_HEIGHT + 0.5;
  };
  if (fits(TITLE_FONT_MAX)) return { size: TITLE_FONT_MAX, squeezed: false };
  if (!fits(TITLE_FONT_MIN)) return { size: TITLE_FONT_MIN, squeezed: true };
  let lo = TITLE_FONT_MIN; // fits
  let hi = TITLE_FONT_MAX; // does not fit
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  return { size: lo, squeezed: false };
}

export function barScale(barHeight: number): number {
  return clamp(barHeight / BASE_BAR_HEIGHT, 0.75, 1.4);
}

export type ResizeTarget = "left" | "right" | "bar";

// The size a drag asks for: sidebars follow the pointer away from the sheet, the bar grows
// when dragged up.
// `room` is the widest a docked sidebar may grow before the sheet beside it would fall under
// MIN_SHEET_WIDTH (which would turn the layout to floating sidebars under the pointer).
export function resizedSize(
  target: ResizeTarget,
  start: number,
  delta: number,
  room = SIDEBAR_MAX,
): number {
  const hi = clamp(room, SIDEBAR_MIN, SIDEBAR_MAX);
  switch (target) {
    case "left":
      return clamp(start + delta, SIDEBAR_MIN, hi);
    case "right":
      return clamp(start - delta, SIDEBAR_MIN, hi);
    case "bar":
      return clamp(start - delta, BAR_MIN, BAR_MAX);
  }
}

// Targets inside these never start a window move.
export const NO_DRAG_SELECTOR =
  "button, input, textarea, select, a, [data-no-drag], .title-text, .small-title-text";

export function shouldStartWindowDrag(button: number, target: Element | null): boolean {
  return button === 0 && !!target && !target.closest(NO_DRAG_SELECTOR);
}
