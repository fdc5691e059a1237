// Remote images in documents, held back unless the user asks for them. A document that loads
// an image from a server tells that server it was opened, when and from where (the tracking
// pixel of mail), so by default the cleaner keeps a remote source only in a data attribute and
// the image shows as a placeholder: its alt text and a click that loads that one image. The
// "Load remote images" setting loads them all, including those already on screen.
export const REMOTE_IMAGE_CLASS = "remote-image";
export const REMOTE_SRC_ATTR = "data-remote-src";
export const REMOTE_SRCSET_ATTR = "data-remote-srcset";
export const PLACEHOLDER_CLASS = "remote-image-placeholder";

let allowed = false;

export function remoteImagesAreAllowed(): boolean {
  return allowed;
}

// Set from the setting; turning it on also loads every placeholder in the page.
export function setRemoteImagesAllowed(
  value: boolean,
  root: ParentNode | null = globalDocument(),
): void {
  allowed = value;
  if (value && root)
    for (const p of root.querySelectorAll(`.${PLACEHOLDER_CLASS}`)) loadPlaceholder(p);
}

function globalDocument(): Document | null {
  return typeof document === "undefined" ? null : document;
}

// http:, https: and scheme-relative ("//host/x", which the page would load over http).
export function isRemoteUrl(value: string): boolean {
  // eslint-disable-next-line no-control-regex -- browsers skip leading controls and spaces in URLs
  const v = value.replace(/^[\u0000-\u0020]+/, "");
  return /^(https?:|[\\/]{2})/i.test(v);
}

export function srcsetIsRemote(value: string): boolean {
  return value.split(",").some((candidate) => isRemoteUrl(candidate.trim()));
}

function hostOf(url: string): string {
  try {
    return new URL(url, "https://x.invalid/").host;
  } catch {
    return "";
  }
}

// Keeps the held-back image inside the placeholder's data until it is loaded.
const heldImages = new WeakMap<Element, Element>();

// Replaces each held-back <img> under `root` with a placeholder the user can click.
export function showRemoteImagePlaceholders(root: ParentNode): void {
  const images = root.querySelectorAll(
    `img.${REMOTE_IMAGE_CLASS}[${REMOTE_SRC_ATTR}], img.${REMOTE_IMAGE_CLASS}[${REMOTE_SRCSET_ATTR}]`,
  );
  if (images.length === 0) return;
  installClickHandler();
  for (const img of images) {
    const doc = img.ownerDocument;
    const placeholder = doc.createElement("span");
    placeholder.className = PLACEHOLDER_CLASS;
    placeholder.setAttribute("role", "button");
    placeholder.setAttribute("tabindex", "0");
    const src = img.getAttribute(REMOTE_SRC_ATTR) ?? "";
    const host = hostOf(src);
    const alt = img.getAttribute("alt")?.trim() ?? "";
    placeholder.textContent = alt !== "" ? alt : "Remote image";
    placeholder.title = host ? `Load image from ${host}` : "Load remote image";
    img.replaceWith(placeholder);
    heldImages.set(placeholder, img);
  }
}

// Puts the held-back image in place of its placeholder, with its remote source restored.
export function loadPlaceholder(placeholder: Element): void {
  const img = heldImages.get(placeholder);
  if (!img) return;
  heldImages.delete(placeholder);
  const src = img.getAttribute(REMOTE_SRC_ATTR);
  const srcset = img.getAttribute(REMOTE_SRCSET_ATTR);
  img.removeAttribute(REMOTE_SRC_ATTR);
  img.removeAttribute(REMOTE_SRCSET_ATTR);
  img.classList.remove(REMOTE_IMAGE_CLASS);
  if (img.classList.length === 0) img.removeAttribute("class");
  if (srcset !== null && srcsetIsRemote(srcset)) img.setAttribute("srcset", srcset);
  if (src !== null && isRemoteUrl(src))
    img.setAttribute("src", src.trim().startsWith("//") ? "https:" + src.trim() : src);
  const doc = placeholder.ownerDocument;
  placeholder.replaceWith(doc.importNode(img, true));
}

let installed = false;

function installClickHandler(): void {
  const doc = globalDocument();
  if (installed || !doc) return;
  installed = true;
  // Capture phase, ahead of the viewer's link handling: a placeholder inside a link (a badge)
  // loads the image instead of following the link.
  const activate = (event: Event) => {
    const target =
      event.target instanceof Element ? event.target.closest(`.${PLACEHOLDER_CLASS}`) : null;
    if (!target) return;
    if (event instanceof KeyboardEvent && event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    event.stopPropagation();
    loadPlaceholder(target);
  };
  doc.addEventListener("click", activate, true);
  doc.addEventListener("keydown", activate, true);
}
