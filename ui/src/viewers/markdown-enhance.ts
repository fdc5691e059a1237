// What a rendered Markdown body gains once it is in the page: formulas typeset with KaTeX,
// ```mermaid fences drawn as diagrams, fenced code coloured by the code view's highlighter, and
// a copy button on every code block. The heavy libraries are loaded only by documents that use
// them, and the costly work is spread out: formulas in short slices, code blocks only as they
// come near the viewport, so a document with thousands of blocks still shows its first screen
// at once.
import { warmFonts } from "../styles/fonts";
import type { HighlighterCore } from "shiki/core";
import {
  createCodeHighlighter,
  hasGrammar,
  highlightInChunks,
  highlightThemeFor,
  type HighlightTheme,
} from "./highlighter";

// Names a fence's info string commonly uses for a language, mapped to the highlighter's ids.
const LANGUAGE_ALIASES: Record<string, string> = {
  js: "javascript",
  mjs: "javascript",
  cjs: "javascript",
  node: "javascript",
  ts: "typescript",
  py: "python",
  python3: "python",
  sh: "bash",
  shell: "bash",
  zsh: "bash",
  console: "bash",
  "c++": "cpp",
  cc: "cpp",
  cxx: "cpp",
  hpp: "cpp",
  h: "c",
  cs: "csharp",
  "c#": "csharp",
  rb: "ruby",
  rs: "rust",
  kt: "kotlin",
  golang: "go",
  htm: "html",
  svg: "xml",
  docker: "dockerfile",
  make: "makefile",
  proto: "protobuf",
  yml: "yaml",
  jsonc: "json",
  json5: "json",
  hs: "haskell",
  clj: "clojure",
  el: "lisp",
  vim: "viml",
};

// The highlighter language of a code element (from its `language-…` class), or null when the
// fence named none or one the highlighter does not know: such blocks stay plain.
export function fenceLanguage(code: Element): string | null {
  const cls = Array.from(code.classList).find((c) => c.startsWith("language-"));
  if (!cls) return null;
  const named = cls.slice("language-".length).toLowerCase();
  const id = LANGUAGE_ALIASES[named] ?? named;
  return id !== "text" && hasGrammar(id) ? id : null;
}

type Katex = typeof import("katex").default;
type Mermaid = typeof import("mermaid").default;

export interface Enhancer {
  /** Enhances a part of the body that has just been put into the page. */
  add(part: ParentNode): void;
  /** Lets go of a part taken out of the page for good (pending work on it is dropped). */
  forget(part: ParentNode): void;
  /** Stops all pending work and forgets the observers (the view is closing). */
  stop(): void;
}

export interface EnhanceOptions {
  /** The page's current theme id (for the highlighter and diagram colours). */
  themeId: () => string | null;
  /** The scrolling box; its viewport decides when code blocks are coloured. */
  scrollRoot: Element | null;
  loadKatex?: () => Promise<Katex>;
  loadMermaid?: () => Promise<Mermaid>;
  sliceBudgetMs?: number;
}

const loadKatexDefault = async (): Promise<Katex> => {
  const [mod] = await Promise.all([import("katex"), import("katex/dist/katex.min.css")]);
  // All maths faces at once, rather than each when a formula first needs it: every face that
  // arrives lays out again all the maths set so far.
  warmFonts(
    (family) => family.startsWith("KaTeX"),
    (run) => run(),
    Infinity,
  );
  return mod.default;
};
const loadMermaidDefault = async (): Promise<Mermaid> => (await import("mermaid")).default;

/** Typesets one formula element; bad TeX leaves its source in place with the error after it. */
export function typesetFormula(katex: Katex, el: HTMLElement): void {
  if (el.dataset.typeset) return;
  const tex = el.textContent ?? "";
  el.dataset.typeset = "1";
  el.dataset.tex = tex;
  try {
    katex.render(tex, el, {
      displayMode: el.classList.contains("display"),
      throwOnError: true,
      output: "htmlAndMathml",
    });
  } catch (e) {
    el.textContent = tex;
    el.classList.add("math-error");
    const why = document.createElement("span");
    why.className = "math-error-message";
    why.textContent = e instanceof Error ? e.message : String(e);
    el.after(why);
  }
}

let diagramCount = 0;

function cssVar(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

// Mermaid's "base" theme takes its colours from ours, so a diagram sits on the sheet like the
// rest of the text; the dark flag makes it derive readable shades on dark themes.
function mermaidConfig(themeId: string | null) {
  const dark = highlightThemeFor(themeId) === "github-dark";
  const pick = (name: string, fallback: string) => cssVar(name) || fallback;
  const bg = pick("--content-bg", dark ? "#1e1e1e" : "#ffffff");
  const text = pick("--content-text", dark ? "#dddddd" : "#222222");
  return {
    startOnLoad: false,
    securityLevel: "strict" as const,
    suppressErrorRendering: true,
    theme: "base" as const,
    darkMode: dark,
    fontFamily: "inherit",
    themeVariables: {
      darkMode: dark,
      background: bg,
      primaryColor: pick("--content-code-bg", dark ? "#2a2a2a" : "#eeeeee"),
      primaryTextColor: text,
      primaryBorderColor: pick("--accent", "#888888"),
      secondaryColor: pick("--chrome-hover", dark ? "#333333" : "#f4f4f4"),
      tertiaryColor: bg,
      lineColor: pick("--chrome-text-muted", "#888888"),
      textColor: text,
      mainBkg: pick("--content-code-bg", dark ? "#2a2a2a" : "#eeeeee"),
      nodeBorder: pick("--accent", "#888888"),
    },
  };
}

export function enhanceMarkdown(body: HTMLElement, options: EnhanceOptions): Enhancer {
  const budget = options.sliceBudgetMs ?? 8;
  const loadKatex = options.loadKatex ?? loadKatexDefault;
  const loadMermaid = options.loadMermaid ?? loadMermaidDefault;
  let stopped = false;

  // --- formulas: typeset in document order, a few milliseconds at a time ---------------------
  const formulas: HTMLElement[] = [];
  let katex: Promise<Katex> | null = null;
  let typesetting = false;
  const typesetSome = (k: Katex) => {
    if (stopped) return;
    const started = performance.now();
    while (formulas.length > 0 && performance.now() - started < budget)
      typesetFormula(k, formulas.shift()!);
    if (formulas.length > 0) setTimeout(() => typesetSome(k), 0);
    else typesetting = false;
  };
  const queueFormulas = (part: ParentNode) => {
    const found = part.querySelectorAll<HTMLElement>(".math.inline, .math.display");
    if (found.length === 0) return;
    formulas.push(...found);
    katex ??= loadKatex();
    if (typesetting) return;
    typesetting = true;
    katex.then(typesetSome, () => (typesetting = false));
  };

  // --- diagrams --------------------------------------------------------------------------------
  const diagrams: { holder: HTMLElement; source: string }[] = [];
  let mermaid: Promise<Mermaid> | null = null;
  let drawing = Promise.resolve();
  const draw = (m: Mermaid, holder: HTMLElement, source: string) => async () => {
    if (stopped) return;
    m.initialize(mermaidConfig(options.themeId()));
    const id = `mermaid-diagram-${++diagramCount}`;
    try {
      const { svg } = await m.render(id, source);
      if (stopped) return;
      holder.classList.remove("mermaid-error");
      holder.innerHTML = svg;
    } catch (e) {
      document.getElementById(id)?.remove();
      document.getElementById(`d${id}`)?.remove();
      holder.classList.add("mermaid-error");
      const message = document.createElement("p");
      message.className = "mermaid-error-message";
      message.textContent = `Diagram error: ${e instanceof Error ? e.message : String(e)}`;
      const pre = document.createElement("pre");
      pre.textContent = source;
      holder.replaceChildren(message, pre);
    }
  };
  const queueDiagram = (holder: HTMLElement, source: string) => {
    mermaid ??= loadMermaid();
    diagrams.push({ holder, source });
    // One at a time: mermaid keeps global state while it renders.
    drawing = drawing
      .then(() => mermaid!)
      .then(
        (m) => draw(m, holder, source)(),
        () => {},
      );
  };
  // A theme change redraws the diagrams in the new colours.
  const themeWatch = new MutationObserver(() => {
    if (!mermaid || diagrams.length === 0) return;
    for (const d of diagrams)
      drawing = drawing
        .then(() => mermaid!)
        .then(
          (m) => draw(m, d.holder, d.source)(),
          () => {},
        );
  });
  themeWatch.observe(document.documentElement, {
    attributes: true,
    attributeFilter: ["data-theme"],
  });

  // --- code blocks: coloured and given a copy button as they come into view ------------------
  const highlighters = new Map<string, Promise<HighlighterCore>>();
  const colour = async (code: HTMLElement, language: string) => {
    let hl = highlighters.get(language);
    if (!hl) {
      hl = createCodeHighlighter(language);
      highlighters.set(language, hl);
    }
    const theme: HighlightTheme = highlightThemeFor(options.themeId());
    const source = code.textContent ?? "";
    const lines = await highlightInChunks(
      await hl,
      source.replace(/\n$/, ""),
      language,
      theme,
      () => stopped,
    );
    if (!lines || stopped) return;
    code.innerHTML = lines.join("\n");
    code.classList.add("highlighted");
  };
  const addCopyButton = (pre: HTMLElement) => {
    if (pre.parentElement?.classList.contains("code-block")) return;
    const wrap = document.createElement("div");
    wrap.className = "code-block";
    pre.replaceWith(wrap);
    wrap.append(pre);
    const button = document.createElement("button");
    button.type = "button";
    button.className = "code-copy";
    button.textContent = "Copy";
    button.setAttribute("aria-label", "Copy code");
    button.addEventListener("click", async () => {
      try {
        await navigator.clipboard.writeText(pre.textContent ?? "");
        button.textContent = "Copied";
      } catch {
        button.textContent = "Copy failed";
      }
      setTimeout(() => (button.textContent = "Copy"), 1500);
    });
    wrap.append(button);
  };
  const onVisible = (pre: HTMLElement) => {
    addCopyButton(pre);
    const code = pre.querySelector<HTMLElement>(":scope > code");
    const language = code ? fenceLanguage(code) : null;
    if (code && language) colour(code, language).catch(() => {}); // a failure leaves it plain
  };
  const observer =
    typeof IntersectionObserver === "undefined"
      ? null
      : new IntersectionObserver(
          (entries) => {
            for (const entry of entries) {
              if (!entry.isIntersecting) continue;
              observer!.unobserve(entry.target);
              onVisible(entry.target as HTMLElement);
            }
          },
          { root: options.scrollRoot, rootMargin: "400px 0px" },
        );

  const add = (part: ParentNode) => {
    if (stopped) return;
    for (const code of part.querySelectorAll<HTMLElement>("pre > code.language-mermaid")) {
      const pre = code.parentElement!;
      const holder = document.createElement("div");
      holder.className = "mermaid-diagram";
      holder.textContent = code.textContent ?? "";
      pre.replaceWith(holder);
      queueDiagram(holder, code.textContent ?? "");
    }
    for (const pre of part.querySelectorAll<HTMLElement>("pre")) {
      if (pre.closest(".mermaid-diagram")) continue;
      if (observer) observer.observe(pre);
      else onVisible(pre);
    }
    queueFormulas(part);
  };

  const forget = (part: ParentNode) => {
    for (const pre of part.querySelectorAll<HTMLElement>("pre")) observer?.unobserve(pre);
    if (formulas.length > 0) {
      const kept = formulas.filter((f) => !part.contains(f));
      formulas.splice(0, formulas.length, ...kept);
    }
    for (let i = diagrams.length - 1; i >= 0; i--)
      if (part.contains(diagrams[i]!.holder)) diagrams.splice(i, 1);
  };

  return {
    add,
    forget,
    stop: () => {
      stopped = true;
      observer?.disconnect();
      themeWatch.disconnect();
      for (const hl of highlighters.values())
        hl.then(
          (h) => h.dispose(),
          () => {},
        );
      highlighters.clear();
    },
  };
}
