// What the page adds to an exported page before it leaves. The back end leaves each formula as
// its TeX source in a `math inline` / `math display` element, and each ```mermaid fence as code;
// here KaTeX replaces the TeX by MathML, which browsers draw by themselves (no script, no font
// to fetch), and mermaid draws each diagram as an SVG in place of its fence. Bad TeX is left as
// KaTeX's error form of the source, a diagram that does not draw stays code. A page with neither
// is returned unchanged, and neither library is even loaded.
type Mermaid = typeof import("mermaid").default;

export interface ExportExtras {
  loadMermaid?: () => Promise<Mermaid>;
}

let exportDiagrams = 0;

export async function typesetExportMaths(html: string, extras: ExportExtras = {}): Promise<string> {
  const hasMaths = /class="math (inline|display)"/.test(html);
  const hasDiagrams = html.includes('class="language-mermaid"');
  if (!hasMaths && !hasDiagrams) return html;
  const doc = new DOMParser().parseFromString(html, "text/html");
  if (hasMaths) {
    const katex = (await import("katex")).default;
    for (const el of doc.querySelectorAll<HTMLElement>(".math.inline, .math.display")) {
      const tex = el.textContent ?? "";
      el.innerHTML = katex.renderToString(tex, {
        displayMode: el.classList.contains("display"),
        output: "mathml",
        throwOnError: false,
      });
      el.classList.add("typeset");
    }
  }
  if (hasDiagrams) {
    const mermaid = await (extras.loadMermaid ?? (async () => (await import("mermaid")).default))();
    mermaid.initialize({ startOnLoad: false, securityLevel: "strict", theme: "default" });
    for (const code of doc.querySelectorAll<HTMLElement>("pre > code.language-mermaid")) {
      const id = `export-diagram-${++exportDiagrams}`;
      try {
        const { svg } = await mermaid.render(id, code.textContent ?? "");
        const holder = doc.createElement("div");
        holder.className = "mermaid-diagram";
        holder.innerHTML = svg;
        // The page's policy allows no script; an SVG brings none along either.
        for (const s of holder.querySelectorAll("script")) s.remove();
        code.parentElement!.replaceWith(holder);
      } catch {
        document.getElementById(id)?.remove();
        document.getElementById(`d${id}`)?.remove();
      }
    }
  }
  return `<!DOCTYPE html>\n${doc.documentElement.outerHTML}\n`;
}
