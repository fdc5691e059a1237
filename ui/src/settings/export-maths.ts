// Formulas in an exported page: the back end leaves each one as its TeX source in a
// `math inline` / `math display` element; here KaTeX replaces the source by MathML, which
// browsers draw by themselves, so the page stays free of scripts and fetches no font. Bad TeX is
// left as KaTeX's error rendering of the source. A page without formulas is returned unchanged
// and KaTeX is not even loaded.
export async function typesetExportMaths(html: string): Promise<string> {
  if (!/class="math (inline|display)"/.test(html)) return html;
  const katex = (await import("katex")).default;
  const doc = new DOMParser().parseFromString(html, "text/html");
  const formulas = doc.querySelectorAll<HTMLElement>(".math.inline, .math.display");
  for (const el of formulas) {
    const tex = el.textContent ?? "";
    el.innerHTML = katex.renderToString(tex, {
      displayMode: el.classList.contains("display"),
      output: "mathml",
      throwOnError: false,
    });
    el.classList.add("typeset");
  }
  return `<!DOCTYPE html>\n${doc.documentElement.outerHTML}\n`;
}
