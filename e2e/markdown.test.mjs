// Markdown as a reader expects it, in quiren-web: formulas typeset, mermaid diagrams drawn and
// fenced code coloured, all inside the page's own content security policy (nothing fetched
// from elsewhere, no page errors).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startWeb } from "./web-harness.mjs";

const DOC = `# Maths and diagrams

Euler's identity $e^{i\\pi} + 1 = 0$ costs nothing, unlike $5 and $10.

$$
\\int_0^1 x^2\\,dx = \\frac{1}{3}
$$

Broken TeX shows its source: $\\frac{1}{$.

\`\`\`mermaid
graph LR
  Draft --> Review --> Published
\`\`\`

\`\`\`rust
fn main() {
    println!("hello");
}
\`\`\`

\`\`\`
plain text block
\`\`\`

See www.example.org for more.
`;

let app;
let page;

before(async () => {
  app = await startWeb({ files: { "maths.md": DOC } });
  page = await app.open();
});

after(async () => {
  await app?.close();
});

describe("Markdown view in quiren-web", () => {
  it("typesets maths, draws a mermaid diagram and colours fenced code", async () => {
    const failed = [];
    page.on("requestfailed", (r) => failed.push(r.url()));
    const path = join(app.workspace, "maths.md");
    const root = page.locator(`.tree-row[title="${app.workspace}"]`);
    if ((await root.getAttribute("aria-expanded")) !== "true") await root.click();
    await page.locator(`.file-card[title="${path}"]`).click();
    await page.locator(".markdown-content h1").first().waitFor({ state: "attached" });

    // Maths: the inline and display formulas are KaTeX's, the money stays text.
    await page.locator(".markdown-content .math.inline .katex").first().waitFor();
    await page.locator(".markdown-content .math.display .katex-display").waitFor();
    const paragraph = await page.locator(".markdown-content p").first().textContent();
    assert.match(paragraph, /unlike \$5 and \$10\./);
    const bad = page.locator(".markdown-content .math-error");
    await bad.waitFor();
    assert.match(await bad.textContent(), /\\frac\{1\}\{/);
    assert.equal(await bad.textContent(), "\\frac{1}{");
    assert.match(await page.locator(".markdown-content .math-error + .math-error-message").textContent(), /KaTeX parse error/);
    // KaTeX's own fonts come from the page's bundle.
    const katexFont = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].some((f) => f.family.includes("KaTeX") && f.status === "loaded");
    });
    assert.ok(katexFont, "a KaTeX font is loaded");

    // Mermaid: an SVG with the three nodes, drawn in place of the fence.
    const svg = page.locator(".markdown-content .mermaid-diagram svg");
    await svg.waitFor();
    const labels = await svg.locator(".nodeLabel").allTextContents();
    assert.deepEqual(labels.map((l) => l.trim()).sort(), ["Draft", "Published", "Review"]);
    assert.equal(await page.locator(".markdown-content code.language-mermaid").count(), 0);

    // Fenced code: coloured spans for Rust, the unnamed block plain, both with a copy button.
    const rust = page.locator(".markdown-content code.language-rust.highlighted");
    await rust.waitFor();
    assert.ok((await rust.locator("span[style*='color']").count()) > 3);
    assert.equal(await page.locator(".markdown-content code.highlighted").count(), 1);
    assert.equal(await page.locator(".markdown-content .code-block button.code-copy").count(), 2);
    await page.locator(".markdown-content .code-block").first().hover();
    await page.waitForFunction(() => getComputedStyle(document.querySelector(".markdown-content .code-copy")).opacity === "1");

    // Bare URLs are links.
    assert.equal(await page.locator('.markdown-content a[href="http://www.example.org"]').count(), 1);

    await page.evaluate(() => document.fonts.ready);
    await app.screenshot("markdown-maths-diagram-code");
    assert.deepEqual(failed, []);
    app.assertNoProblems();
  });
});
