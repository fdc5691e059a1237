// The content sheet is the scroll container every viewer lives in. Viewers find it from their
// own element so they never depend on how the frame is assembled.
import { get } from "svelte/store";
import { sidebarContext, type SidebarContext } from "../stores/app";
import { sheetElement } from "../stores/sheet";

export function findSheet(from: HTMLElement): HTMLElement {
  const registered = get(sheetElement);
  if (registered && registered.contains(from)) return registered;
  const sheet = from.closest<HTMLElement>(".content-sheet");
  if (sheet) return sheet;
  for (let el = from.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow === "auto" || overflow === "scroll") return el;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

// Scroll offset that puts `target` 20 px below the sheet's top.
export function headingScrollTarget(
  targetTop: number,
  sheetTop: number,
  scrollTop: number,
): number {
  return targetTop - sheetTop + scrollTop - 20;
}

export function scrollToElement(sheet: HTMLElement, target: Element, smooth = true): void {
  const top = headingScrollTarget(
    target.getBoundingClientRect().top,
    sheet.getBoundingClientRect().top,
    sheet.scrollTop,
  );
  sheet.scrollTo({ top, behavior: smooth ? "smooth" : "instant" });
}

// Looks an id up inside one element (ids of a document may repeat or clash with the page's own).
export function findById(root: ParentNode, id: string): Element | null {
  return root.querySelector(`[id="${CSS.escape(id)}"]`);
}

// Publishes a viewer's context; the returned function clears it again when the viewer goes.
export function publishContext(context: SidebarContext): () => void {
  sidebarContext.set(context);
  return () => sidebarContext.set(null);
}

// Changes a few fields of the published context, keeping what the sheet merged into it.
export function patchContext(fields: Partial<SidebarContext>): void {
  sidebarContext.update((c) => (c ? { ...c, ...fields } : c));
}
