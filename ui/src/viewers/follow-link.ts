// What a click on a link inside a document does. The web view itself never navigates: anchors
// scroll the sheet, documents the reader can open are opened in it, web and mail links go to
// the system's browser, everything else is ignored.
import { shell } from "../commands/transport";
import { classifyLink } from "./links";

// Dispatched on the window with `{ path, anchor }` when a document link is followed; the frame
// opens that path in the reader.
export const OPEN_DOCUMENT_EVENT = "quiren:open-document";

export interface OpenDocumentDetail {
  path: string;
  anchor: string | null;
}

export function followLinkClick(
  event: MouseEvent,
  docPath: string | null,
  scrollToAnchor: (id: string) => void,
): void {
  if (event.defaultPrevented || event.button !== 0) return;
  const link = (event.target as Element | null)?.closest?.("a");
  if (!link || !link.hasAttribute("href")) return;
  event.preventDefault();
  const target = classifyLink(link.getAttribute("href"), docPath);
  switch (target.kind) {
    case "anchor":
      scrollToAnchor(target.id);
      break;
    case "external":
      void shell()
        ?.openExternal(target.url)
        .catch(() => {});
      break;
    case "document":
      window.dispatchEvent(
        new CustomEvent<OpenDocumentDetail>(OPEN_DOCUMENT_EVENT, {
          detail: { path: target.path, anchor: target.anchor },
        }),
      );
      break;
    case "none":
      break;
  }
}
