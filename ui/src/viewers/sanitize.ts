// Cleans a Markdown document's rendered HTML before it enters the page. The document's own
// raw HTML passes through the Markdown renderer unchanged, so anything that could run code or
// pull in another browsing context is taken out here: scripts, inline event handlers, script
// URLs, frames and plug-in objects.
//
// A document also must not reach past its own box. Style sheets (`<style>`, also inside SVG)
// are dropped: their selectors apply to the whole window, so a document could repaint the app
// (a fake prompt over everything) or read the app's DOM through attribute selectors that fetch
// a remote url() per match (tree paths, the image token). Inline `style` attributes stay, as
// they only touch their own element, minus what reaches out: anything that loads a resource
// (url(), image-set() ...), CSS escapes that could spell one, and positioning that lifts the
// element out of the document (fixed, absolute, sticky).
//
// Remote media is decided here too, while the markup is still inert: unless remote images are
// allowed, a remote <img> becomes a placeholder (its alt text and a click to load that image)
// and other remote media sources are dropped, so a document cannot beacon to a server just by
// being opened.
import DOMPurify from "dompurify";
import {
  isRemoteUrl,
  REMOTE_IMAGE_CLASS,
  REMOTE_SRC_ATTR,
  REMOTE_SRCSET_ATTR,
  remoteImagesAreAllowed,
  showRemoteImagePlaceholders,
  srcsetIsRemote,
} from "./remote-images";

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
  "style",
];

// Functions by which a CSS value makes the browser fetch something.
const LOADING_FUNCTION = /(?:url|src|image-set|image|cross-fade|element|paint)\s*\(/i;

// The inline style with everything that reaches outside its element removed; null when nothing
// is left. Unchanged text when nothing had to go, so ordinary styles stay byte for byte.
export function cleanInlineStyle(style: string): string | null {
  // Escapes can spell any function name ("\75rl(") and comments can hide one from a naive look.
  if (style.includes("\\") || /@import/i.test(style)) return null;
  const text = style.replace(/\/\*[\s\S]*?(\*\/|$)/g, "");
  const kept: string[] = [];
  let dropped = text !== style;
  for (const declaration of text.split(";")) {
    const colon = declaration.indexOf(":");
    if (declaration.trim() === "") continue;
    if (colon < 0) {
      dropped = true;
      continue;
    }
    const property = declaration.slice(0, colon).trim().toLowerCase();
    const value = declaration.slice(colon + 1);
    const outOfFlow =
      property === "position" && !/^\s*(static|relative)\s*(!important\s*)?$/i.test(value);
    if (LOADING_FUNCTION.test(value) || outOfFlow || property.startsWith("--")) {
      dropped = true;
      continue;
    }
    kept.push(declaration.trim());
  }
  if (!dropped) return style;
  return kept.length > 0 ? kept.join("; ") : null;
}

// Attributes by which an element other than <img> loads media from a URL.
const MEDIA_URL_ATTRS = new Set(["src", "srcset", "poster", "background", "href", "xlink:href"]);

let hooked = false;

function purifier() {
  if (!hooked) {
    // Heading ids must survive exactly as the table of contents names them ("images",
    // "forms" and the like are ordinary section names), so DOM-clobbering protection by
    // id is off. Clobbering `document.*` goes through `name` on embedded elements and
    // forms; only links may keep a name (old-style anchors).
    DOMPurify.addHook("uponSanitizeAttribute", (node, data) => {
      const tag = node.nodeName.toLowerCase();
      if (data.attrName === "name" && tag !== "a") data.keepAttr = false;
      if (data.attrName === "style") {
        const cleaned = cleanInlineStyle(data.attrValue);
        if (cleaned === null) data.keepAttr = false;
        else data.attrValue = cleaned;
      }
      if (remoteImagesAreAllowed() || tag === "img") return;
      if (!MEDIA_URL_ATTRS.has(data.attrName)) return;
      if (data.attrName === "href" && (tag === "a" || tag === "area")) return; // a link, not a load
      const remote =
        data.attrName === "srcset" ? srcsetIsRemote(data.attrValue) : isRemoteUrl(data.attrValue);
      if (remote) data.keepAttr = false;
    });
    // An <img> with a remote source keeps that source only in a data attribute until the user
    // (or the setting) asks for it; the page then has nothing to fetch.
    DOMPurify.addHook("afterSanitizeAttributes", (node) => {
      if (remoteImagesAreAllowed() || node.nodeName.toLowerCase() !== "img") return;
      const img = node as Element;
      const src = img.getAttribute("src");
      const srcset = img.getAttribute("srcset");
      const remoteSrc = src !== null && isRemoteUrl(src);
      const remoteSrcset = srcset !== null && srcsetIsRemote(srcset);
      if (!remoteSrc && !remoteSrcset) return;
      if (src !== null) img.setAttribute(REMOTE_SRC_ATTR, src);
      if (srcset !== null) img.setAttribute(REMOTE_SRCSET_ATTR, srcset);
      img.removeAttribute("src");
      img.removeAttribute("srcset");
      img.classList.add(REMOTE_IMAGE_CLASS);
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
// serialised and parsed a second time. Also what each piece of a long body is built with:
// cleaning a parsed subtree in place costs about twice as much in the DOMPurify we use.
export function sanitizeToFragment(html: string): DocumentFragment {
  const fragment = purifier().sanitize(html, {
    ...CONFIG,
    RETURN_DOM_FRAGMENT: true,
  }) as DocumentFragment;
  showRemoteImagePlaceholders(fragment);
  return fragment;
}
