// Values derived from the current document for the title area and the sheet footer.
import { derived } from "svelte/store";
import { currentContent, currentFile } from "./app";
import { documentSummary, documentTitle } from "./summary";

export const currentTitle = derived([currentFile, currentContent], ([path, content]) =>
  documentTitle(path, content),
);
export const currentSummary = derived(currentContent, (content) => documentSummary(content));
