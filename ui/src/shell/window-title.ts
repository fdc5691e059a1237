// The window's title bar names the document on the sheet, so the task bar and the window
// switcher tell it apart from other windows. During loading and onboarding, and with the library
// view showing, the window keeps the plain product name (the host's choice when given null).
import { derived } from "svelte/store";
import { shell } from "../commands/transport";
import { appPhase, currentFile } from "../stores/app";
import { currentTitle } from "../stores/document";

export const windowDocumentTitle = derived([appPhase, currentFile, currentTitle], ([phase, file, title]) =>
  phase === "main" && file && title ? title : null,
);

export function followWindowTitle(): () => void {
  let last: string | null | undefined;
  return windowDocumentTitle.subscribe((title) => {
    if (title === last) return;
    last = title;
    try {
      void shell()?.setDocumentTitle(title)?.catch(() => {});
    } catch {
      // A host without a title bar.
    }
  });
}
