// The content sheet is the scroll container of every viewer. Viewers and the document switch
// reach it through here instead of querying the DOM.
import { writable, get } from "svelte/store";

export const sheetElement = writable<HTMLElement | null>(null);

// True while a view is still putting a long document into the sheet (its height still grows):
// a stored reading position is a fraction of the full height, so it is restored once this is over.
export const sheetFilling = writable(false);

// A view whose document is not all in the page names the element of an id itself (bringing it
// into the page first), for a link's "#fragment" into the document it opens.
type AnchorTarget = (id: string) => Element | null;
export const anchorTarget = writable<AnchorTarget | null>(null);

export function provideAnchorTarget(find: AnchorTarget): () => void {
  anchorTarget.set(find);
  return () => anchorTarget.update((f) => (f === find ? null : f));
}

// True while the view for the current document's format is still being loaded (its code comes
// on demand): nothing of the document is in the sheet yet.
export const viewLoading = writable(false);

// The reading position kept in sidecars: offset over the whole content height.
export function storedScrollPosition(el: HTMLElement): number {
  return el.scrollHeight > 0 ? el.scrollTop / el.scrollHeight : 0;
}

export function scrollSheetTo(top: number, smooth = true): void {
  get(sheetElement)?.scrollTo({ top, behavior: smooth ? "smooth" : "auto" });
}

export function scrollSheetToTop(): void {
  scrollSheetTo(0, true);
}

// Scroll fields the sheet adds to the viewer's sidebar context.
export function scrollFields(scrollTop: number, scrollHeight: number, clientHeight: number) {
  const range = Math.max(1, scrollHeight - clientHeight);
  return {
    scrollFraction: Math.min(1, Math.max(0, scrollTop / range)),
    viewportFraction: scrollHeight > 0 ? Math.min(1, clientHeight / scrollHeight) : 0.1,
    range,
  };
}
