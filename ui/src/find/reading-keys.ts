// Reading with the keyboard: the sheet takes the focus whenever a document opens, so the
// browser's own scrolling keys (PageDown, Space, Home, End, arrows) work at once; j/k step a
// line and [ / ] jump between headings, scenes, sections or documents.
import { get } from "svelte/store";
import { currentContent, sidebarContext } from "../stores/app";
import { sheetElement } from "../stores/sheet";
import { LINE_STEP_PX } from "../styles/reading-step";

// Formats whose context panel lists places to jump between (headings, scenes, sections,
// documents); the others list columns or keys, where a jump would sort or mean nothing.
const JUMP_FORMATS = new Set(["Markdown", "Fountain", "Ini", "Yaml"]);

// A view that scrolls inside itself (the CSV table) marks its scroller `data-scroll-area`;
// the reading keys then move that instead of the sheet.
export function readingScroller(sheet: HTMLElement): HTMLElement {
  return sheet.querySelector<HTMLElement>("[data-scroll-area]") ?? sheet;
}

// `force` hands the focus back from a field that is going away (the find bar).
export function focusSheet(force = false): void {
  const sheet = get(sheetElement);
  if (!sheet) return;
  const active = document.activeElement;
  // Never pull the focus out of a field the reader is typing in.
  if (
    !force &&
    active &&
    active !== document.body &&
    isTextField(active) &&
    !sheet.contains(active)
  )
    return;
  readingScroller(sheet).focus({ preventScroll: true });
}

export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement) {
    return !["button", "checkbox", "radio", "range", "reset", "submit", "color", "file"].includes(
      target.type,
    );
  }
  return false;
}

// The place to jump to from `current` (an item id or null) one step on; null at either end.
export function jumpTarget(
  ids: readonly string[],
  current: string | null,
  step: 1 | -1,
): string | null {
  if (ids.length === 0) return null;
  const at = current === null ? -1 : ids.indexOf(current);
  if (at < 0) return step === 1 ? ids[0]! : null;
  const next = at + step;
  return next >= 0 && next < ids.length ? ids[next]! : null;
}

// The place last jumped to, for views that do not track which one is in view.
let lastJump: { items: readonly unknown[]; id: string } | null = null;

export function handleReadingKey(e: KeyboardEvent): boolean {
  if (e.ctrlKey || e.metaKey || e.altKey || e.defaultPrevented) return false;
  if (isTextField(e.target)) return false;
  const sheet = get(sheetElement);
  if (!sheet) return false;
  if (e.key === "j" || e.key === "k") {
    readingScroller(sheet).scrollBy({
      top: e.key === "j" ? LINE_STEP_PX : -LINE_STEP_PX,
      behavior: "auto",
    });
    e.preventDefault();
    return true;
  }
  if (e.key === "[" || e.key === "]") {
    const context = get(sidebarContext);
    const format = get(currentContent)?.format ?? "";
    if (!context?.onSelect || !JUMP_FORMATS.has(format)) return false;
    const ids = context.items.map((i) => i.id);
    const current =
      context.activeId ?? (lastJump && lastJump.items === context.items ? lastJump.id : null);
    const id = jumpTarget(ids, current, e.key === "]" ? 1 : -1);
    e.preventDefault();
    if (id === null) return true;
    lastJump = { items: context.items, id };
    context.onSelect(id);
    return true;
  }
  return false;
}
