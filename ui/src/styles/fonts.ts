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
//
// The faces go a few at a time: there are over a hundred of them, and loaded all at once they
// take every connection the browser gives the page, so the files of the view being opened
// (its script, the highlighter) waited behind them for most of a second.
export function warmFonts(
  families: ((family: string) => boolean) | null = null,
  later: (run: () => void) => void = (run) => setTimeout(run, 400),
  atOnce = WARM_FONTS_AT_ONCE,
): void {
  if (typeof document === "undefined" || !document.fonts) return;
  const fonts = document.fonts;
  later(() => {
    const queue: FontFace[] = [];
    fonts.forEach((face) => {
      if (face.status === "unloaded" && (!families || families(face.family))) queue.push(face);
    });
    loadInTurn(queue, atOnce);
  });
}

// How many faces the warm-up loads at a time: leaves most of the browser's six connections to
// the page's own files.
export const WARM_FONTS_AT_ONCE = 2;

// Loads `faces` with at most `atOnce` loads under way; a face loaded meanwhile (the page needed
// it) is skipped, and a failed load is only a face the page goes without.
export function loadInTurn(faces: readonly FontFace[], atOnce: number): void {
  let next = 0;
  const startOne = (): void => {
    while (next < faces.length) {
      const face = faces[next++]!;
      if (face.status !== "unloaded") continue;
      face
        .load()
        .catch(() => {})
        .finally(startOne);
      return;
    }
  };
  const lanes = Math.min(faces.length, Math.max(1, atOnce));
  for (let i = 0; i < lanes; i++) startOne();
}
