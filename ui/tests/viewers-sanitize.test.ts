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
