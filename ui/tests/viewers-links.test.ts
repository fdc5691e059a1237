import { describe, expect, it } from "vitest";
import { classifyLink, resolveImageUrl } from "../src/viewers/links";
import { fileStem } from "../src/stores/paths";

const DOC = "/home/ann/notes/guide.md";
const WIN_DOC = "C:\\Users\\ann\\notes\\guide.md";

describe("links in a document", () => {
  it.each([
    ["#getting-started", DOC, { kind: "anchor", id: "getting-started" }],
    ["#caf%C3%A9", DOC, { kind: "anchor", id: "café" }],
    ["guide.md#setup", DOC, { kind: "anchor", id: "setup" }],
    ["https://example.org/a?b#c", DOC, { kind: "external", url: "https://example.org/a?b#c" }],
    ["mailto:ann@example.org", DOC, { kind: "external", url: "mailto:ann@example.org" }],
    ["//example.org/x", DOC, { kind: "external", url: "https://example.org/x" }],
    ["other.md", DOC, { kind: "document", path: "/home/ann/notes/other.md", anchor: null }],
    [
      "./sub/data.CSV#top",
      DOC,
      { kind: "document", path: "/home/ann/notes/sub/data.CSV", anchor: "top" },
    ],
    [
      "../../x/My%20Notes.txt",
      DOC,
      { kind: "document", path: "/home/x/My Notes.txt", anchor: null },
    ],
    [
      "../../../../../etc/hosts.conf",
      DOC,
      { kind: "document", path: "/etc/hosts.conf", anchor: null },
    ],
    ["/srv/docs/a.json", DOC, { kind: "document", path: "/srv/docs/a.json", anchor: null }],
    ["file:///srv/docs/b.yaml", DOC, { kind: "document", path: "/srv/docs/b.yaml", anchor: null }],
    [
      "..\\other\\a.md",
      WIN_DOC,
      { kind: "document", path: "C:\\Users\\ann\\other\\a.md", anchor: null },
    ],
    [
      "sub/a.md",
      WIN_DOC,
      { kind: "document", path: "C:\\Users\\ann\\notes\\sub\\a.md", anchor: null },
    ],
    ["report.pdf", DOC, { kind: "none" }],
    ["javascript:alert(1)", DOC, { kind: "none" }],
    ["ftp://example.org/f", DOC, { kind: "none" }],
    ["other.md", null, { kind: "none" }],
    ["", DOC, { kind: "none" }],
  ])("%j from %j", (href, doc, expected) => {
    expect(classifyLink(href, doc)).toEqual(expected);
  });
});

describe("image sources", () => {
  const route = (p: string) => `/_doc-image?path=${encodeURIComponent(p)}`;
  it.each([
    ["img/cat.png", DOC, route("/home/ann/notes/img/cat.png")],
    ["../shared/a%20b.jpg?v=2", DOC, route("/home/ann/shared/a b.jpg")],
    ["/abs/pic.gif", DOC, route("/abs/pic.gif")],
    ["file:///abs/pic.webp", DOC, route("/abs/pic.webp")],
    ["pics\\x.png", WIN_DOC, route("C:\\Users\\ann\\notes\\pics\\x.png")],
    ["https://example.org/x.png", DOC, "https://example.org/x.png"],
    ["data:image/png;base64,AAAA", DOC, "data:image/png;base64,AAAA"],
    ["img/cat.png", null, null],
    ["javascript:alert(1)", DOC, null],
    ["  ", DOC, null],
  ])("%j from %j", (src, doc, expected) => {
    expect(resolveImageUrl(doc, src)).toBe(expected);
  });
});

describe("file stems", () => {
  it.each([
    ["/a/b/Welcome to Quiren.md", "Welcome to Quiren"],
    ["C:\\x\\archive.tar.gz", "archive.tar"],
    ["/a/name.", "name."],
    ["/a/.hidden", ""],
    ["/a/noext", "noext"],
  ])("%j → %j", (path, stem) => {
    expect(fileStem(path)).toBe(stem);
  });
});
