import { describe, expect, it } from "vitest";
import {
  createCodeHighlighter,
  grammarName,
  highlightInChunks,
  highlightThemeFor,
  lineChunks,
} from "../src/viewers/highlighter";
import { sourceLines, widestLine } from "../src/viewers/code-limits";

describe("highlighter choices", () => {
  it.each([
    ["daylight", "github-light"],
    ["parchment", "github-light"],
    ["midnight", "github-dark"],
    ["ember", "github-dark"],
    ["my-light-custom", "github-dark"],
    [null, "github-dark"],
  ])("theme %j reads on %s", (theme, expected) => {
    expect(highlightThemeFor(theme)).toBe(expected);
  });

  it("highlights the language text as plaintext", () => {
    expect(grammarName("text")).toBe("plaintext");
    expect(grammarName("rust")).toBe("rust");
  });

  it("refuses a language it has no grammar for", async () => {
    await expect(createCodeHighlighter("cobol")).rejects.toThrow();
  });
});

describe("highlighting in chunks", () => {
  it("splits text into whole lines", () => {
    expect(lineChunks("a\nb\nc\nd", 2)).toEqual(["a\nb\n", "c\nd"]);
    expect(lineChunks("a\nb\n", 2)).toEqual(["a\nb\n"]);
    expect(lineChunks("", 2)).toEqual([""]);
  });

  it("gives the same colours as one pass, even when a comment spans chunks", async () => {
    const code =
      'let a = 1;\n/* a comment\nthat goes on\nand on */\nconst s = "x";\n`template\n${a}\nend`;\n';
    const hl = await createCodeHighlighter("typescript");
    try {
      const chunked = await highlightInChunks(
        hl,
        code,
        "typescript",
        "github-dark",
        () => false,
        2,
        0,
      );
      const whole = await highlightInChunks(
        hl,
        code,
        "typescript",
        "github-dark",
        () => false,
        1000,
        0,
      );
      expect(chunked).toEqual(whole);
      expect(chunked).toHaveLength(sourceLines(code).length);
      // the comment's middle line, alone in its chunk, is still coloured as a comment
      const comment = /color:(#[0-9A-F]+)">\/\* a comment/i.exec(whole![1]!)?.[1];
      expect(comment).toBeDefined();
      expect(chunked![2]).toContain(`color:${comment}">that goes on`);
      expect(chunked!.join("\n")).not.toContain("<script");
    } finally {
      hl.dispose();
    }
  });

  it("escapes markup in source text and stops when cancelled", async () => {
    const hl = await createCodeHighlighter("text");
    try {
      const lines = await highlightInChunks(hl, "<b>&</b>", "text", "github-light", () => false);
      expect(lines![0]).toContain("&lt;b&gt;&amp;&lt;/b&gt;");
      expect(await highlightInChunks(hl, "x", "text", "github-light", () => true)).toBeNull();
    } finally {
      hl.dispose();
    }
  });
});

describe("source lines", () => {
  it("drops CR of CRLF and does not count a final line end as a line", () => {
    expect(sourceLines("a\r\nb\n")).toEqual(["a", "b"]);
    expect(sourceLines("a\n\nb")).toEqual(["a", "", "b"]);
  });

  it("measures the widest line with tabs at eight cells", () => {
    expect(widestLine(["ab", "\tx", "abcdefghij"])).toBe(10);
    expect(widestLine(["\t\tx"])).toBe(17);
  });
});
