// Cleans a Markdown document's rendered HTML before it enters the page. The document's own
// raw HTML passes through the Markdown renderer unchanged, so anything that could run code or
// pull in another browsing context is taken out here: scripts, inline event handlers, script
// URLs, frames and plug-in objects. Everything else (tables, inline styles, details, ids) stays.
import DOMPurify from "dompurify";

const FORBIDDEN_TAGS = [
  "script",
  "iframe",
  "frame",
  "frameset",
  "object",
  "embed",
  "base",
  "meta",
  "link",
  "form",
];

let hooked = false;

function purifier() {
  if (!hooked) {
    // Heading ids must survive exactly as the table of contents names them ("images",
    // "forms" and the like are ordinary section names), so DOM-clobbering protection by
    // id is off. Clobbering `document.*` goes through `name` on embedded elements and
    // forms; only links may keep a name (old-style anchors).
    DOMPurify.addHook("uponSanitizeAttribute", (node, data) => {
      if (data.attrName === "name" && node.nodeName.toLowerCase() !== "a") data.keepAttr = false;
    });
    hooked = true;
  }
  return DOMPurify;
}

const CONFIG = {
  FORBID_TAGS: FORBIDDEN_TAGS,
  SANITIZE_DOM: false,
  ALLOW_DATA_ATTR: true,
};

export function sanitizeHtml(html: string): string {
  return purifier().sanitize(html, CONFIG) as string;
}

// The same cleaning, answered as a fragment ready to insert, so that a large document is not
// serialised and parsed a second time.
export function sanitizeToFragment(html: string): DocumentFragment {
  return purifier().sanitize(html, { ...CONFIG, RETURN_DOM_FRAGMENT: true }) as DocumentFragment;
}

// Cleans one element's subtree where it stands (used for large documents, a slice at a time).
export function sanitizeInPlace(root: Element): void {
  purifier().sanitize(root, { ...CONFIG, IN_PLACE: true });
}
