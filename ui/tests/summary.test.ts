import { describe, expect, it } from "vitest";
import type { ParsedContent } from "../src/commands/types";
import { documentSummary, documentTitle } from "../src/stores/summary";
import { fileName, fileStem, parentPath, pathSegments } from "../src/stores/paths";

const md = (n: number, title: string | null = null): ParsedContent => ({
  format: "Markdown",
  data: {
    html: "",
    toc: Array.from({ length: n }, (_, i) => ({ id: `h${i}`, text: "x", level: 2 })),
    frontmatter: title === null ? null : { title, date: null, tags: [] },
  },
});

describe("documentSummary", () => {
  const cases: [string, ParsedContent, string][] = [
    [
      "plain text",
      { format: "Plaintext", data: { text: "a", line_count: 42, encoding: "UTF-8" } },
      "42 lines · UTF-8",
    ],
    ["markdown", md(3), "3 headings"],
    [
      "csv with grouping",
      { format: "Csv", data: { headers: [], rows: [], row_count: 1234567, column_count: 4 } },
      "1,234,567 rows · 4 cols",
    ],
    [
      "json bytes",
      { format: "Json", data: { raw: "", size_bytes: 1023, depth: 2 } },
      "depth 2 · 1023 B",
    ],
    [
      "json kilobytes",
      { format: "Json", data: { raw: "", size_bytes: 1024, depth: 1 } },
      "depth 1 · 1.0 KB",
    ],
    [
      "json megabytes",
      { format: "Json", data: { raw: "", size_bytes: 5 * 1024 * 1024 + 104858, depth: 7 } },
      "depth 7 · 5.1 MB",
    ],
    [
      "json just under a megabyte",
      { format: "Json", data: { raw: "", size_bytes: 1024 * 1024 - 1, depth: 1 } },
      "depth 1 · 1024.0 KB",
    ],
    ["one yaml doc", { format: "Yaml", data: { raw: "", documents: 1 } }, "1 doc"],
    ["three yaml docs", { format: "Yaml", data: { raw: "", documents: 3 } }, "3 docs"],
    ["zero yaml docs", { format: "Yaml", data: { raw: "", documents: 0 } }, "0 docs"],
    [
      "fountain",
      {
        format: "Fountain",
        data: { title_page: {}, elements: [], scene_count: 12, page_estimate: 3 },
      },
      "12 scenes · ~3pp",
    ],
    [
      "ini one section",
      { format: "Ini", data: { sections: [{ name: "a", entries: [] }], global: [] } },
      "1 section",
    ],
    [
      "ini globals count as a section",
      {
        format: "Ini",
        data: {
          sections: [{ name: "a", entries: [] }],
          global: [{ key: "k", value: "v", comment: null }],
        },
      },
      "2 sections",
    ],
    ["ini empty", { format: "Ini", data: { sections: [], global: [] } }, "0 sections"],
    [
      "code",
      { format: "Code", data: { language: "rust", raw: "", line_count: 9 } },
      "rust · 9 lines",
    ],
  ];
  it.each(cases)("%s", (_, content, expected) => {
    expect(documentSummary(content, "en-US")).toBe(expected);
  });

  it("is empty for no content or an unknown tag", () => {
    expect(documentSummary(null)).toBe("");
    expect(documentSummary({ format: "Epub", data: {} } as unknown as ParsedContent)).toBe("");
  });
});

describe("paths", () => {
  it.each([
    [
      "/home/u/docs/notes.md",
      ["home", "u", "docs", "notes.md"],
      "notes.md",
      "notes",
      "/home/u/docs",
    ],
    ["C:\\Users\\u\\a.b.txt", ["C:", "Users", "u", "a.b.txt"], "a.b.txt", "a.b", "C:\\Users\\u"],
    ["D:\\mixed/dir\\file", ["D:", "mixed", "dir", "file"], "file", "file", "D:\\mixed/dir"],
    ["/x/ends-with-dot.", ["x", "ends-with-dot."], "ends-with-dot.", "ends-with-dot.", "/x"],
    ["/x/.profile", ["x", ".profile"], ".profile", "", "/x"],
    ["plain", ["plain"], "plain", "plain", ""],
  ])("%s", (path, segments, name, stem, parent) => {
    expect(pathSegments(path)).toEqual(segments);
    expect(fileName(path)).toBe(name);
    expect(fileStem(path)).toBe(stem);
    expect(parentPath(path)).toBe(parent);
  });
});

describe("documentTitle", () => {
  it("prefers a front-matter title, then the stem, and reads Library with no document", () => {
    expect(documentTitle("/a/notes.md", md(0, "My Notes"))).toBe("My Notes");
    expect(documentTitle("/a/notes.md", md(0, ""))).toBe("notes");
    expect(documentTitle("/a/notes.md", md(0))).toBe("notes");
    expect(
      documentTitle("C:\\a\\data.csv", {
        format: "Csv",
        data: { headers: [], rows: [], row_count: 0, column_count: 0 },
      }),
    ).toBe("data");
    expect(documentTitle(null, null)).toBe("Library");
  });
});
