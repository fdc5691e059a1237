// Values derived from the current document for the title area and the sheet footer.
import { derived, writable } from "svelte/store";
import { currentContent, currentFile } from "./app";
import { documentSummary, documentTitle } from "./summary";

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
