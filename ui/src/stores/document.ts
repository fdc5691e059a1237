// Values derived from the current document for the title area and the sheet footer.
import { derived, writable } from "svelte/store";
import { currentContent, currentFile } from "./app";
import { documentSummary, documentTitle } from "./summary";
import { fileName } from "./paths";

export const currentTitle = derived([currentFile, currentContent], ([path, content]) =>
  documentTitle(path, content),
);
// A view that knows the document better than its parse result (the screenplay view, with the
// typeset page count) puts its own summary here while it is shown.
export const summaryOverride = writable<string | null>(null);
export const currentSummary = derived(
  [currentContent, summaryOverride],
  ([content, override]) => override ?? documentSummary(content),
);

// The window's title names the open document ("notes.md — Quiren"), so a window list or a
// browser tab says what is open; the desktop host copies it onto its window.
export const PRODUCT_NAME = "Quiren";
export const windowTitle = derived(currentFile, (path) => {
  const name = path ? fileName(path) : "";
  return name ? `${name} — ${PRODUCT_NAME}` : PRODUCT_NAME;
});

export function followWindowTitle(): () => void {
  return windowTitle.subscribe((title) => {
    if (typeof document !== "undefined") document.title = title;
  });
}
