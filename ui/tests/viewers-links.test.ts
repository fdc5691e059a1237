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

// Names that are not UTF-8 reach the page as U+FFFD plus two tag characters spelling the byte
// in hex (as the tree lists them); references to them keep that form on the way back.
describe("paths whose names are not UTF-8", () => {
  const tag = (hex: string) =>
    [...hex].map((c) => String.fromCodePoint(0xe0000 + c.charCodeAt(0))).join("");
  const byte = (hex: string) => "\uFFFD" + tag(hex);
  const LATIN_DOC = `/home/ann/caf${byte("E9")}/guide.md`;
  const route = (p: string) => `/_doc-image?path=${encodeURIComponent(p)}`;

  it.each([
    // In a folder that is not UTF-8: the folder's escaped form is kept as given.
    ["img/cat.png", LATIN_DOC, route(`/home/ann/caf${byte("E9")}/img/cat.png`)],
    // Named by escapes of bytes that are not UTF-8 (Latin-1 "é", a lone continuation byte).
    ["caf%E9.png", DOC, route(`/home/ann/notes/caf${byte("E9")}.png`)],
    ["%FF%80x%C3%A9.png", DOC, route(`/home/ann/notes/${byte("FF")}${byte("80")}xé.png`)],
    // A cut-short sequence escapes byte by byte, as the back end does.
    ["a%E2%82.png", DOC, route(`/home/ann/notes/a${byte("E2")}${byte("82")}.png`)],
    ["file:///srv/%FE.gif", DOC, route(`/srv/${byte("FE")}.gif`)],
    // A real U+FFFD beside a byte that is not UTF-8 is escaped too, so it stays itself.
    [
      "%EF%BF%BD%FF.png",
      DOC,
      route(`/home/ann/notes/${byte("EF")}${byte("BF")}${byte("BD")}${byte("FF")}.png`),
    ],
    // A broken escape is still taken literally.
    ["50%.png", DOC, route("/home/ann/notes/50%.png")],
    ["%E9%zz.png", DOC, route("/home/ann/notes/%E9%zz.png")],
  ])("%j from %j", (src, doc, expected) => {
    expect(resolveImageUrl(doc, src)).toBe(expected);
  });

  it("links to documents keep the same form", () => {
    expect(classifyLink("caf%E9.md#top", DOC)).toEqual({
      kind: "document",
      path: `/home/ann/notes/caf${byte("E9")}.md`,
      anchor: "top",
    });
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
