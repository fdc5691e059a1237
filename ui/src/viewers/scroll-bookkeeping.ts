// The reading position every viewer shares: stored as a fraction of the sheet's total content
// height, restored after the sidecar arrives, and mirrored into the context for the rail.
import { sidebarContext } from "../stores/app";
import { updateView } from "./view-state";

export interface ScrollMetrics {
  offset: number; // scrollTop
  visible: number; // clientHeight
  total: number; // scrollHeight
}

// The fraction stored in the sidecar; 0 for an empty sheet.
export function storedFraction(m: ScrollMetrics): number {
  return m.total > 0 ? m.offset / m.total : 0;
}

// Progress through the scrollable range and the visible share, for the context panel and rail.
export function progressFields(m: ScrollMetrics): { scrollFraction: number; viewportFraction: number } {
  const range = Math.max(1, m.total - m.visible);
  const scrollFraction = Math.min(1, Math.max(0, m.offset / range));
  const viewportFraction = m.total > 0 ? Math.min(1, m.visible / m.total) : 1;
  return { scrollFraction, viewportFraction };
}

export function offsetForProgress(fraction: number, m: ScrollMetrics): number {
  return fraction * Math.max(1, m.total - m.visible);
}

export function offsetForStored(fraction: number, total: number): number {
  return fraction * total;
}

function metricsOf(sheet: HTMLElement): ScrollMetrics {
  return { offset: sheet.scrollTop, visible: sheet.clientHeight, total: sheet.scrollHeight };
}

// The sheet's scroll handler: stores the position while a document is current and feeds the
// context's progress fields. `hasDocument` tells whether a document is current right now.
export function onSheetScroll(sheet: HTMLElement, hasDocument: () => boolean): void {
  const m = metricsOf(sheet);
  if (!hasDocument() || m.total <= 0) return;
  updateView({ scroll_position: storedFraction(m) });
  const fields = progressFields(m);
  sidebarContext.update((c) =>
    c
      ? {
          ...c,
          ...fields,
          onScrollTo: (f: number, smooth = true) =>
            sheet.scrollTo({ top: offsetForProgress(f, metricsOf(sheet)), behavior: smooth ? "smooth" : "instant" }),
        }
      : c,
  );
}

// Called before the current document changes: the outgoing document's position.
export function outgoingPosition(sheet: HTMLElement): number {
  return storedFraction(metricsOf(sheet));
}

// Called once the incoming document's sidecar has settled (or failed: fraction 0).
export function restorePosition(sheet: HTMLElement, fraction: number): void {
  requestAnimationFrame(() => {
    sheet.scrollTop = offsetForStored(fraction, sheet.scrollHeight);
  });
}
