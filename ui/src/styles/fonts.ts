// Every face the page uses ships with it; the reader makes no font requests of its own.
import "@fontsource/playfair-display/400.css";
import "@fontsource/playfair-display/500.css";
import "@fontsource/playfair-display/400-italic.css";
import "@fontsource/dm-mono/300.css";
import "@fontsource/dm-mono/400.css";
import "@fontsource/newsreader/400.css";
import "@fontsource/newsreader/400-italic.css";
import "@fontsource/newsreader/500.css";
import "@fontsource/newsreader/600.css";
import "@fontsource/inter/400.css";
import "@fontsource/inter/500.css";
import "@fontsource/inter/600.css";
import "@fontsource/inter/700.css";
import "@fontsource/jetbrains-mono/400.css";
import "@fontsource/courier-prime/400.css";
import "@fontsource/courier-prime/700.css";

// A face that arrives while a long document is going in (the first "é" wants the latin-ext
// subset, the first bold word the bold face) makes the browser lay out again all the text set in
// that family, and that grows with the document. Loading every face of the page once start-up
// is over keeps those layouts out of reading; the faces are the page's own, nothing is fetched
// from outside. `families` narrows it to the faces of some families (e.g. the maths fonts).
export function warmFonts(
  families: ((family: string) => boolean) | null = null,
  later: (run: () => void) => void = (run) => setTimeout(run, 400),
): void {
  if (typeof document === "undefined" || !document.fonts) return;
  later(() => {
    document.fonts.forEach((face) => {
      if (face.status === "unloaded" && (!families || families(face.family)))
        face.load().catch(() => {});
    });
  });
}
