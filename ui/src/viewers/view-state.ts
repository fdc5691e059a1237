// The one place the viewers reach the frame's view-state operations.
import { derived, type Readable } from "svelte/store";
import type { ViewState } from "../commands/types";
import { currentView, sidecarReady, updateView } from "../stores/actions";
import { defaultViewState } from "../stores/defaults";

export { updateView };

// The view state of one document. Right after a switch the sidecar store still holds the
// previous document's record until the new one arrives; until then this answers the default
// view, so a table is never sorted by another document's column.
export function viewStateOf(filePath: string | null): Readable<ViewState> {
  return derived(currentView, (view) =>
    filePath === null || sidecarReady(filePath) ? view : defaultViewState(),
  );
}
