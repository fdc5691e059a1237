// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import katex from "katex";
import { enhanceMarkdown, fenceLanguage, typesetFormula } from "../src/viewers/markdown-enhance";

function bodyOf(html: string): HTMLElement {
  const body = document.createElement("div");
  body.innerHTML = html;
  document.body.replaceChildren(body);
  return body;
}

const until = async (check: () => boolean) => {
  for (let i = 0; i < 400 && !check(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(check()).toBe(true);
};

describe("fence languages", () => {
  it.each([
    ["language-rust", "rust"],
    ["language-js", "javascript"],
    ["language-TS", "typescript"],
    ["language-sh", "bash"],
    ["language-c++", "cpp"],
    ["language-yml", "yaml"],
    ["language-json", "json"],
    ["language-cobol", null],
    ["language-text", null],
    ["", null],
  ])("%j is highlighted as %j", (cls, expected) => {
    const code = document.createElement("code");
    if (cls) code.className = cls;
    expect(fenceLanguage(code)).toBe(expected);
  });
});

describe("formulas", () => {
  it("typesets inline and display maths", () => {
    const body = bodyOf(
      '<p><span class="math inline">e^{i\\pi}</span></p><div class="math display">\\int_0^1 x\\,dx</div>',
    );
    for (const el of body.querySelectorAll<HTMLElement>(".math")) typesetFormula(katex, el);
    const [inline, display] = body.querySelectorAll<HTMLElement>(".math");
    expect(inline.querySelector(".katex")).not.toBeNull();
    expect(inline.querySelector(".katex-display")).toBeNull();
    expect(display.querySelector(".katex-display")).not.toBeNull();
    expect(inline.querySelector("annotation")?.textContent).toBe("e^{i\\pi}");
  });

  it("shows bad TeX as its source with the error", () => {
    const body = bodyOf('<span class="math inline">\\frac{1}{</span>');
    const el = body.querySelector<HTMLElement>(".math")!;
    typesetFormula(katex, el);
    expect(el.classList.contains("math-error")).toBe(true);
    expect(el.firstChild?.textContent).toBe("\\frac{1}{");
    expect(el.textContent).toBe("\\frac{1}{");
    expect(el.nextElementSibling?.classList.contains("math-error-message")).toBe(true);
    expect(el.nextElementSibling?.textContent).toMatch(/KaTeX parse error/);
    expect(el.querySelector(".katex")).toBeNull();
  });
});

describe("enhancing a body", () => {
  it("typesets formulas, draws diagrams, colours code and adds copy buttons", async () => {
    const body = bodyOf(
      '<p><span class="math inline">x^2</span></p>' +
        '<pre><code class="language-mermaid">graph TD; A--&gt;B</code></pre>' +
        '<pre><code class="language-mermaid">not a diagram</code></pre>' +
        '<pre><code class="language-rust">fn main() {}\n</code></pre>' +
        "<pre><code>plain words\n</code></pre>",
    );
    const rendered: string[] = [];
    const fakeMermaid = {
      initialize: () => {},
      render: async (_id: string, source: string) => {
        rendered.push(source);
        if (source.startsWith("not")) throw new Error("No diagram type detected");
        return { svg: `<svg class="drawn"><text>${source.length}</text></svg>` };
      },
    };
    let mermaidLoads = 0;
    const enhancer = enhanceMarkdown(body, {
      themeId: () => "daylight",
      scrollRoot: null,
      loadKatex: async () => katex,
      loadMermaid: async () => {
        mermaidLoads++;
        return fakeMermaid as never;
      },
    });
    enhancer.add(body);
    await until(() => body.querySelector(".math .katex") !== null);
    await until(() => body.querySelector("code.highlighted") !== null);
    await until(() => rendered.length === 2 && body.querySelector(".mermaid-error") !== null);

    expect(mermaidLoads).toBe(1);
    const diagrams = body.querySelectorAll(".mermaid-diagram");
    expect(diagrams).toHaveLength(2);
    expect(diagrams[0].querySelector("svg.drawn")).not.toBeNull();
    expect(diagrams[1].textContent).toContain("Diagram error: No diagram type detected");
    expect(diagrams[1].querySelector("pre")?.textContent).toBe("not a diagram");

    const rust = body.querySelector("code.language-rust")!;
    expect(rust.querySelector("span[style*='color']")).not.toBeNull();
    expect(rust.textContent).toBe("fn main() {}");
    const plain = body.querySelector(".code-block code:not([class*='language-'])")!;
    expect(plain.classList.contains("highlighted")).toBe(false);
    expect(plain.innerHTML).toBe("plain words\n");
    // Every code block, coloured or plain, gets its copy button; diagrams do not.
    expect(body.querySelectorAll(".code-block > pre + button.code-copy")).toHaveLength(2);
    enhancer.stop();
  });

  it("loads nothing for a document without formulas or diagrams", async () => {
    const body = bodyOf("<p>words</p>");
    let loads = 0;
    const enhancer = enhanceMarkdown(body, {
      themeId: () => null,
      scrollRoot: null,
      loadKatex: async () => (loads++, katex),
      loadMermaid: async () => (loads++, {}) as never,
    });
    enhancer.add(body);
    await new Promise((r) => setTimeout(r, 20));
    expect(loads).toBe(0);
    enhancer.stop();
  });
});
