// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { sanitizeHtml, sanitizeToFragment } from "../src/viewers/sanitize";

describe("sanitising rendered Markdown", () => {
  it.each([
    ["<p>a</p><script>alert(1)</script>", "<p>a</p>"],
    ['<img src="x.png" onerror="alert(1)" alt="x">', '<img src="x.png" alt="x">'],
    ['<a href="javascript:alert(1)">go</a>', "<a>go</a>"],
    ['<a href=" JaVaScRiPt:alert(1)">go</a>', "<a>go</a>"],
    ['<div onclick="x()" onmouseover="y()">t</div>', "<div>t</div>"],
    ['<iframe src="https://example.org"></iframe><p>k</p>', "<p>k</p>"],
    ['<object data="x.swf"></object><embed src="y">', ""],
    ['<svg><script>alert(1)</script><circle r="1"/></svg>', '<svg><circle r="1"></circle></svg>'],
    ['<form action="https://evil"><input name="q"></form>', "<input>"],
    ['<base href="https://evil/">', ""],
  ])("cleans %j", (dirty, clean) => {
    expect(sanitizeHtml(dirty)).toBe(clean);
  });

  it("keeps the markup a Markdown document is made of, heading ids included", () => {
    const html =
      '<h2 id="images">Images</h2><h3 id="forms">Forms</h3><p><strong>b</strong> <em>i</em> <del>d</del> <code>c</code></p>' +
      '<table><thead><tr><th style="text-align: right">h</th></tr></thead><tbody><tr><td style="text-align: right">1</td></tr></tbody></table>' +
      '<ul><li><input disabled="" type="checkbox"> task</li></ul><pre><code class="language-rs">fn</code></pre>' +
      '<sup class="footnote-reference"><a href="#n1">1</a></sup><div class="footnote-definition" id="n1"><sup class="footnote-definition-label">1</sup></div>' +
      '<a href="other.md" title="t">l</a><a name="old-anchor"></a><img src="a.png" alt="a" title="t"><details><summary>s</summary>x</details>';
    expect(sanitizeHtml(html)).toBe(html);
  });

  it("answers a fragment with the same cleaning", () => {
    const frag = sanitizeToFragment('<h1 id="t">T</h1><script>x()</script><p onclick="y()">p</p>');
    const div = document.createElement("div");
    div.append(frag);
    expect(div.innerHTML).toBe('<h1 id="t">T</h1><p>p</p>');
  });
});

describe("inserting a large document a slice at a time", () => {
  it("ends with the same cleaned body as inserting it at once", async () => {
    const { insertDocumentBody } = await import("../src/viewers/progressive-body");
    const block = (i: number) =>
      `<h2 id="s${i}">S${i}</h2><p onclick="x()">p <a href="javascript:y()">l</a></p><script>z()</script>` +
      `<iframe src="https://e.org"></iframe><div><img src="a.png" onerror="w()"><p>${"word ".repeat(4)}</p></div>`;
    let html = "";
    for (let i = 0; i < 60; i++) html += block(i);

    const once = document.createElement("div");
    once.append(sanitizeToFragment(html));

    const body = document.createElement("div");
    const queue: (() => void)[] = [];
    let slicesPrepared = 0;
    let finished = false;
    insertDocumentBody(html, body, {
      prepare: () => slicesPrepared++,
      done: () => (finished = true),
      maxBlocksPerSlice: 100,
      sliceBudgetMs: Infinity,
      progressiveFromChars: 1000,
      schedule: (next) => queue.push(next),
    });
    expect(finished).toBe(false);
    // 100 parsed blocks minus the script and frame of every fifth-block group
    expect(body.childNodes.length).toBe(60);
    while (queue.length) queue.shift()!();
    expect(finished).toBe(true);
    expect(slicesPrepared).toBeGreaterThan(1);
    expect(body.innerHTML).toBe(once.innerHTML);
    expect(body.innerHTML).not.toMatch(/script|onclick|onerror|iframe|javascript/);
  });
});
