// Lifts a popover out of wherever it is declared into a container at the end of <body>, so that
// no ancestor's clipping, mask or stacking context can cut it or bury it: a sidebar fades out
// through a mask and hides its overflow, and a popover opened from it used to be cut by both.
//
// The element carrying the action stays where Svelte put it (Svelte removes it when its block
// ends); only its children move, and they go when the action is destroyed.
export function portal(holder: HTMLElement): { destroy(): void } {
  const layer = document.createElement("div");
  layer.className = "popover-layer";
  // The layer takes the holder's own attributes that style or mark its content.
  if (holder.hasAttribute("data-no-drag")) layer.setAttribute("data-no-drag", "");
  while (holder.firstChild) layer.appendChild(holder.firstChild);
  document.body.appendChild(layer);
  // Nodes Svelte adds later (a block inside the popover opening) arrive in the holder: move them.
  const observer = new MutationObserver(() => {
    while (holder.firstChild) layer.appendChild(holder.firstChild);
  });
  observer.observe(holder, { childList: true });
  return {
    destroy() {
      observer.disconnect();
      layer.remove();
    },
  };
}
