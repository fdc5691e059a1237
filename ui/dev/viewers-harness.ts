// Developer harness: /dev/viewers.html?view=markdown&theme=parchment[&size=large]
import { mount, type Component } from "svelte";
import "@fontsource/courier-prime";
import Harness from "./Harness.svelte";
import themes from "./themes.json";
import { get } from "svelte/store";
import { currentFile, currentSidecar, sidebarContext } from "../src/stores/app";
import { samples } from "./samples";

const params = new URLSearchParams(location.search);
const themeId = params.get("theme") ?? "parchment";
const root = document.documentElement;
for (const [token, value] of Object.entries(
  (themes as Record<string, Record<string, string>>)[themeId] ?? {},
)) {
  root.style.setProperty(`--${token}`, value);
}
root.dataset.theme = themeId;
root.style.setProperty("--font-size", "18px");
root.style.setProperty("--font-serif", "Newsreader, Georgia, 'Times New Roman', serif");
root.style.setProperty("--font-display", "'Playfair Display', Newsreader, Georgia, serif");
root.style.setProperty("--font-sans", "Inter, -apple-system, 'Segoe UI', sans-serif");
root.style.setProperty("--font-mono", "'JetBrains Mono', 'Fira Code', monospace");

const viewName = params.get("view") ?? "markdown";
const sample = await samples[viewName]!(params.get("size") === "large");
currentFile.set(sample.filePath);
const started = performance.now();
mount(Harness, {
  target: document.getElementById("app")!,
  props: {
    view: sample.view as Component<any>,
    content: sample.content,
    filePath: sample.filePath,
  },
});
requestAnimationFrame(() =>
  setTimeout(() => {
    (window as unknown as { __mounted: number }).__mounted = performance.now() - started;
  }),
);

// For scripted checks: read the stores from the page.
(window as unknown as Record<string, unknown>).__peek = () => ({
  context: get(sidebarContext),
  sidecar: get(currentSidecar),
});
window.addEventListener("quiren:open-document", (e) => {
  (window as unknown as Record<string, unknown>).__opened = (e as CustomEvent).detail;
});
