// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { cutPieces, PieceScanner, type Piece } from "../src/viewers/markdown-pieces";
import { guessHeight, HeightScale } from "../src/viewers/piece-estimate";

const at = (html: string, needle: string) => html.indexOf(needle);
const starts = (pieces: Piece[]) => pieces.slice(1).map((p) => p.start);
const parse = (s: string) => {
  const t = document.createElement("template");
  t.innerHTML = s;
  return t.innerHTML;
};
const parsesAsWhole = (html: string, pieces: Piece[]) =>
  expect(pieces.map((p) => parse(html.slice(p.start, p.end))).join("")).toBe(parse(html));

describe("cutting a long body into pieces", () => {
  it("cuts before top-level blocks only, a piece apart, before a block without a top margin where it can", () => {
    const html =
      '<p>aaaa</p><h2 id="a">A</h2><div><h2 id="in">In</h2><p>x</p></div><pre><code>c</code></pre>' +
      '<p>b<br />c<img src="x"></p><h3 id="b">B</h3><hr /><ul><li>l</li></ul><h2 id="c">C</h2>';
    const every = cutPieces(html, 1, 1);
    expect(starts(every)).toEqual(
      ['<h2 id="a"', "<div>", "<pre>", "<p>b", '<h3 id="b"', "<hr", "<ul>", '<h2 id="c"'].map((n) =>
        at(html, n),
      ),
    );
    // Past the least size a piece ends before a paragraph, heading or division, not before
    // the code block, rule or list that would lose its top margin; past the most it ends at any.
    // The first piece, built as the document opens, is a quarter of the size.
    expect(starts(cutPieces(html, 20, 1000))).toEqual([
      at(html, '<h2 id="a"'),
      at(html, "<p>b"),
      at(html, '<h2 id="c"'),
    ]);
    expect(starts(cutPieces(html, 1000, 30))).toEqual([
      at(html, '<h2 id="a"'),
      at(html, "<pre>"),
      at(html, '<h3 id="b"'),
      at(html, '<h2 id="c"'),
    ]);
    for (const pieces of [every, cutPieces(html, 20, 1000)]) {
      expect(pieces[0]!.start).toBe(0);
      expect(pieces.at(-1)!.end).toBe(html.length);
      pieces.slice(1).forEach((p, i) => expect(p.start).toBe(pieces[i]!.end));
      parsesAsWhole(html, pieces);
    }
  });

  it.each([
    ["an element left open", '<p>a</p><div><p>x</p><h2 id="a">A</h2><p>y</p>', ["<div>"]],
    ["a stray closing tag", '<p>a</p></div><h2 id="a">A</h2><p>y</p>', []],
    ["an implicitly closed paragraph", '<p>a</p><p>one<p>two</p><h2 id="a">A</h2>', ["<p>one"]],
  ])("stops cutting at %s, keeping the cuts before it", (_, html, cuts) => {
    const pieces = cutPieces(html, 1, 1);
    expect(starts(pieces)).toEqual(cuts.map((n) => at(html, n)));
    parsesAsWhole(html, pieces);
  });

  it("reads raw text as text, in any case, and skips comments", () => {
    const html =
      '<SCRIPT>a("</div><p>")</Script><!-- <div> --><h2 id="a">A</h2><style>p>a{}</STYLE><p>b</p>' +
      '<iframe><p id="no">x</p></iframe><p>c</p>';
    const pieces = cutPieces(html, 1, 1);
    expect(starts(pieces)).toEqual([at(html, '<h2 id="a"'), at(html, "<p>b"), at(html, "<p>c")]);
    expect(pieces.flatMap((p) => p.ids)).toEqual(["a"]);
    parsesAsWhole(html, pieces);
    // A raw-text element left open makes the rest of the body its text: one last piece.
    const open = '<p>x</p><h2 id="a">A</h2><style>p{}<h2 id="b">B</h2>';
    expect(starts(cutPieces(open, 1, 1))).toEqual([at(open, '<h2 id="a"')]);
  });

  it("records every id of a piece and its headings with their levels", () => {
    const html =
      '<h1 id="top">T</h1><p>x<sup class="footnote-reference"><a href="#n1">1</a></sup></p>' +
      "<h2 id='a&amp;b'>A</h2><div id=raw><h4 id=\"deep\">D</h4></div>" +
      '<div class="footnote-definition" id="n1"><p>note</p></div>';
    const pieces = cutPieces(html, 1, 1);
    expect(pieces.map((p) => p.ids)).toEqual([["top"], [], ["a&b"], ["raw", "deep"], ["n1"]]);
    expect(pieces.flatMap((p) => p.headings)).toEqual([
      { id: "top", level: 1 },
      { id: "a&b", level: 2 },
      { id: "deep", level: 4 },
    ]);
  });

  it("counts what each piece holds, and a scan in stretches finds the same pieces as one pass", () => {
    const block =
      '<h2 id="s">Section</h2><p>twenty characters..</p><pre><code class="language-js">a\nb\nc\n</code></pre>' +
      "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>cell text</td></tr></tbody></table>" +
      '<ul><li>item</li></ul><div class="footnote-definition" id="n"><p>a note</p></div>';
    const html = block.repeat(40);
    const whole = cutPieces(html, 2000, 4000);
    const k = cutPieces(block, 1e9, 1e9)[0]!.kinds;
    expect(k).toMatchObject({ h2: 1, blocks: 2, codeBlocks: 1, codeLines: 4, tables: 1, rows: 2 });
    expect(k).toMatchObject({ lists: 1, notes: 1, noteText: "a note".length });
    expect(k.text).toBe("Section".length + "twenty characters..".length + "item".length);
    const scanner = new PieceScanner(html, 2000, 4000);
    const stretched: Piece[] = [];
    while (!scanner.done) stretched.push(...scanner.scan(700));
    expect(stretched).toEqual(whole);
    expect(whole.length).toBeGreaterThan(5);
  });
});

describe("guessing a piece's height", () => {
  const metrics = { lineHeight: 30, charsPerLine: 80, rem: 16 };
  const none = cutPieces("", 1, 1)[0]!.kinds;

  it("grows with every kind of content", () => {
    const base = { ...none, text: 800, blocks: 4 };
    const h = guessHeight(base, metrics);
    expect(h).toBeGreaterThan(10 * 30);
    for (const more of [
      { text: 1600 },
      { blocks: 8 },
      { codeLines: 10, codeBlocks: 1 },
      { rows: 5, tables: 1 },
      { h1: 1 },
      { notes: 3, noteText: 300 },
    ])
      expect(guessHeight({ ...base, ...more }, metrics)).toBeGreaterThan(h);
    // Narrower lines, taller text.
    expect(guessHeight(base, { ...metrics, charsPerLine: 40 })).toBeGreaterThan(h);
  });

  it("learns a scale from what built pieces measured, each piece counting once", () => {
    const scale = new HeightScale();
    expect(scale.scale).toBe(1);
    scale.observe(0, 1000, 1200);
    scale.observe(1, 1000, 1000);
    expect(scale.scale).toBeCloseTo(1.1);
    // Laid out again (another width): its new height replaces the old one.
    scale.observe(0, 1000, 2000);
    expect(scale.scale).toBeCloseTo(1.5);
    scale.observe(2, 0, 500); // nothing guessed, nothing learnt
    expect(scale.samples).toBe(2);
  });
});
