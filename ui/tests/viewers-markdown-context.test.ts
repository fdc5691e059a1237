import { describe, expect, it } from "vitest";
import {
  countWords,
  countWordsLater,
  documentMeta,
  WordCounter,
  documentTitle,
  parseHeadingKey,
  tocItems,
} from "../src/viewers/markdown-context";

describe("word count of a rendered body", () => {
  it.each([
    ["<p>one two  three</p>", 3],
    ["<p>split</p>\n<p>apart</p>", 2],
    ["<strong>glued</strong>on", 1],
    ['<h2 id="a">Getting Started</h2>\n<p>It&amp;s <em>here</em>.</p>', 4],
    ["no tags at all", 4],
    ["<p>a < b and c</p>", 1], // a "<" runs to the next ">" and swallows the text between
    ["", 0],
    ["   \n\t ", 0],
    ["<img src=x>", 0],
    ["tab\tand\u00a0nbsp", 3],
  ])("%j has %i words", (html, words) => {
    expect(countWords(html)).toBe(words);
  });

  it("agrees with removing every tag and splitting at white space", () => {
    const html =
      "<p>Lorem <strong>ipsum</strong>dolor\n sit</p>\n<ul><li>amet,</li>\n<li> consectetur</li></ul>x<y";
    const reference = html
      .replace(/<[^>]*>/g, "")
      .split(/\s+/)
      .filter((p) => p.length > 0).length;
    expect(countWords(html)).toBe(reference);
  });

  it("counts the same a stretch at a time, whatever the stretch and wherever tags fall", () => {
    const html =
      '<p>Lorem <strong class="x y">ipsum</strong>dolor\n sit</p><ul><li>amet,</li></ul>x<y';
    for (const stretch of [1, 2, 3, 7, 16, 1000]) {
      const counter = new WordCounter(html);
      let rounds = 0;
      while (!counter.advance(stretch)) rounds++;
      expect(counter.count, `stretch ${stretch}`).toBe(countWords(html));
      if (stretch < html.length) expect(rounds).toBeGreaterThan(0);
    }
  });

  it("reports a large body's count once, after counting in several tasks, unless stopped", () => {
    const html = "<p>" + "word ".repeat(5000) + "</p>";
    const queue: (() => void)[] = [];
    const reports: number[] = [];
    countWordsLater(
      html,
      (n) => reports.push(n),
      1000,
      (next) => queue.push(next),
    );
    let tasks = 0;
    for (; queue.length; tasks++) queue.shift()!();
    expect(reports).toEqual([5000]);
    expect(tasks).toBeGreaterThan(20);

    const stopped: number[] = [];
    const stop = countWordsLater(
      html,
      (n) => stopped.push(n),
      1000,
      (next) => queue.push(next),
    );
    queue.shift()!();
    stop();
    while (queue.length) queue.shift()!();
    expect(stopped).toEqual([]);
  });
});

describe("the Markdown context", () => {
  it("titles the card from front matter, then the file's stem, then Untitled", () => {
    expect(documentTitle({ title: "My Title", date: null, tags: [] }, "/a/b.md")).toBe("My Title");
    expect(documentTitle({ title: "", date: null, tags: [] }, "/a/notes.md")).toBe("notes");
    expect(documentTitle(null, "C:\\docs\\plan.v2.md")).toBe("plan.v2");
    expect(documentTitle(null, null)).toBe("Untitled");
  });

  it("lists headings, grouped word count, date and tags in this order", () => {
    const html = "<p>" + "w ".repeat(1234) + "</p>";
    const meta = documentMeta(
      countWords(html),
      [{ level: 1, text: "A", id: "a" }],
      { title: null, date: "2024-03-15", tags: ["x", "y"] },
      "en-US",
    );
    expect(Object.entries(meta)).toEqual([
      ["Headings", "1"],
      ["Words", "~1,234"],
      ["Date", "2024-03-15"],
      ["Tags", "x, y"],
    ]);
    expect(documentMeta(null, [], null).Words).toBe("…");
    expect(Object.keys(documentMeta(0, [], { title: null, date: "", tags: [] }))).toEqual([
      "Headings",
      "Words",
    ]);
  });

  it("gives headings that share an id keys of their own, which lead back to the right heading", () => {
    const toc = [
      { level: 2, text: "Notes", id: "notes" },
      { level: 2, text: "Setup", id: "setup" },
      { level: 2, text: "Notes", id: "notes" },
      { level: 3, text: "!!", id: "" },
      { level: 2, text: "Notes", id: "notes" },
      { level: 3, text: "??", id: "" },
    ];
    const keys = tocItems(toc).map((i) => i.id);
    expect(keys).toEqual(["notes", "setup", "notes 1", "", "notes 2", " 1"]);
    expect(keys.map(parseHeadingKey)).toEqual([
      { id: "notes", occurrence: 0 },
      { id: "setup", occurrence: 0 },
      { id: "notes", occurrence: 1 },
      { id: "", occurrence: 0 },
      { id: "notes", occurrence: 2 },
      { id: "", occurrence: 1 },
    ]);
  });

  it("indents table-of-contents items one level less than the heading level", () => {
    expect(
      tocItems([
        { level: 1, text: "T", id: "t" },
        { level: 3, text: "S", id: "s" },
      ]),
    ).toEqual([
      { id: "t", label: "T", level: 0 },
      { id: "s", label: "S", level: 2 },
    ]);
  });
});
