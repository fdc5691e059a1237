// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { get } from "svelte/store";
import { setTransport, type Transport } from "../src/commands/transport";
import { currentContent, currentFile } from "../src/stores/app";
import { exportEpub, exportHtml, exportQuirenFile, printDocument } from "../src/settings/export";
import { toasts } from "../src/stores/toasts";
import { listenFileEvents, onShellDrop, resetFileEventsForTests } from "../src/stores/workspace";

// A host whose commands answer from a table and whose pushed events the test fires by hand.
function host(
  commands: Record<string, (args: any) => unknown>,
  shell: Partial<Transport["shell"]> = {},
  kind: Transport["kind"] = "desktop",
) {
  const listeners = new Map<string, (payload: unknown) => void>();
  const calls: [string, any][] = [];
  setTransport({
    kind,
    async invoke(name, args) {
      calls.push([name, args]);
      const h = commands[name];
      if (!h) throw new Error("no " + name);
      return h(args);
    },
    async listen(event, cb) {
      listeners.set(event, cb);
      return () => listeners.delete(event);
    },
    shell: shell as Transport["shell"],
  });
  return {
    calls,
    push: (event: string, payload: unknown) => listeners.get(event)?.(payload),
    listening: (e: string) => listeners.has(e),
  };
}

let downloads: string[] = [];
beforeEach(() => {
  downloads = [];
  (URL as any).createObjectURL = () => "blob:x";
  (URL as any).revokeObjectURL = () => {};
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    downloads.push(this.download);
  });
});
afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
  resetFileEventsForTests();
});

describe("HTML export", () => {
  const commands = { export_html: () => "<html>doc</html>" };

  it("writes the text where the save dialog points, suggesting the document's stem", async () => {
    const written: [string, string][] = [];
    const saveDialog = vi.fn(async () => "/out/n.html");
    host(commands, { saveDialog, writeTextFile: async (p, t) => void written.push([p, t]) });
    await exportHtml("/w/notes.md");
    expect(saveDialog).toHaveBeenCalledWith({
      defaultPath: "notes.html",
      filters: [{ name: "HTML", extensions: ["html"] }],
    });
    expect(written).toEqual([["/out/n.html", "<html>doc</html>"]]);
    expect(downloads).toEqual([]);
  });

  it.each([
    ["a failed write offers a download instead", async () => "/out/n.html", ["notes.html"]],
    ["cancelling does nothing", async () => null, []],
  ])("%s", async (_, saveDialog, expected) => {
    host(commands, {
      saveDialog,
      writeTextFile: async () => {
        throw new Error("denied");
      },
    });
    await exportHtml("/w/notes.md");
    expect(downloads).toEqual(expected);
  });

  it("an error from the back end opens no dialog", async () => {
    const saveDialog = vi.fn(async () => "/x");
    host({ export_html: () => Promise.reject("not a document") }, { saveDialog });
    await exportHtml("");
    expect(saveDialog).not.toHaveBeenCalled();
  });
});

describe("package exports", () => {
  const written = { path: "/out/b.epub", bytes: 12 };

  it.each([
    [exportEpub, "export_epub", "notes.epub", "ePub", "epub"],
    [exportQuirenFile, "export_quiren", "notes.quiren", "Quiren package", "quiren"],
  ] as const)(
    "%o asks where, then has the back end write there",
    async (run, command, name, filter, extension) => {
      const saveDialog = vi.fn(async () => "/out/b." + extension);
      const h = host(
        { [command]: () => ({ ...written, path: "/out/b." + extension }) },
        { saveDialog },
      );
      await run("/w/notes.md");
      expect(saveDialog).toHaveBeenCalledWith({
        defaultPath: name,
        filters: [{ name: filter, extensions: [extension] }],
      });
      expect(h.calls).toEqual([[command, { path: "/w/notes.md", dest: "/out/b." + extension }]]);
      expect(downloads).toEqual([]);
      expect(get(toasts).at(-1)?.text).toBe(`Saved b.${extension}`);
    },
  );

  it("cancelling the dialog builds nothing", async () => {
    const h = host({ export_epub: () => written }, { saveDialog: async () => null });
    await exportEpub("/w/notes.md");
    expect(h.calls).toEqual([]);
  });

  it("a refusal is reported and nothing is downloaded", async () => {
    host(
      { export_epub: () => Promise.reject("ePub export is for Markdown and plain-text documents") },
      { saveDialog: async () => "/out/x.epub" },
    );
    await exportEpub("/w/film.fountain");
    expect(downloads).toEqual([]);
    expect(get(toasts).at(-1)?.text).toBe(
      "Could not export ePub: ePub export is for Markdown and plain-text documents",
    );
  });

  it("in the browser the package comes back as a download, with no dialog", async () => {
    const saveDialog = vi.fn(async () => "ignored");
    const h = host(
      { export_quiren: () => ({ path: "notes.quiren", bytes: 3, download: btoa("PK!") }) },
      { saveDialog },
      "web",
    );
    await exportQuirenFile("/w/notes.md");
    expect(saveDialog).not.toHaveBeenCalled();
    expect(h.calls).toEqual([["export_quiren", { path: "/w/notes.md", dest: "notes.quiren" }]]);
    expect(downloads).toEqual(["notes.quiren"]);
  });
});

describe("printing", () => {
  it("hands the page to the shell when it can print", async () => {
    const printHtml = vi.fn(async () => {});
    host({ print_document: () => "<p>x</p>" }, { printHtml } as any);
    await printDocument("/w/a.md");
    expect(printHtml).toHaveBeenCalledWith("<p>x</p>");
    expect(document.querySelector("iframe")).toBeNull();
  });

  it("otherwise prints from a frame that cannot run scripts", async () => {
    host({
      print_document: () => "<html><head></head><body><script>parent.x=1</script></body></html>",
    });
    await printDocument("/w/a.md");
    const frame = document.querySelector("iframe")!;
    expect(frame.getAttribute("sandbox")!.split(" ")).not.toContain("allow-scripts");
    expect(frame.srcdoc).toContain(`script-src 'none'`);
    frame.remove();
  });
});

describe("pushed events", () => {
  it("file events reach the handlers and malformed ones are ignored", async () => {
    const h = host({
      open_file: () => ({
        format: "Plaintext",
        data: { text: "v2", line_count: 1, encoding: "UTF-8" },
      }),
    });
    currentFile.set("/w/a.txt");
    currentContent.set(null);
    await listenFileEvents();
    h.push("file_event", { kind: "Renamed", path: "/w/a.txt" });
    h.push("file_event", null);
    h.push("file_event", { kind: "Changed", path: "/w/a.txt" });
    await vi.waitFor(() => expect(get(currentContent)).not.toBeNull());
    expect(h.calls.filter(([n]) => n === "open_file")).toHaveLength(1);
  });

  it("drops pass on only the string paths and stop with the subscription", async () => {
    const h = host({});
    const seen: string[][] = [];
    const stop = await onShellDrop((paths) => seen.push(paths));
    h.push("quiren:drop", { paths: ["/a", 3, "", "/b"] });
    h.push("quiren:drop", { nothing: true });
    stop();
    expect(h.listening("quiren:drop")).toBe(false);
    expect(seen).toEqual([["/a", "/b"]]);
  });
});

describe("formulas in an export", () => {
  const page =
    '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>T</title></head><body>' +
    '<p>Area <span class="math inline">\\pi r^2</span>.</p><div class="math display">\\frac{1}{</div>' +
    "</body></html>\n";

  it("replaces each TeX source by MathML and adds no script", async () => {
    const written: [string, string][] = [];
    host(
      { export_html: () => page },
      {
        saveDialog: async () => "/out/n.html",
        writeTextFile: async (p, t) => void written.push([p, t]),
      },
    );
    await exportHtml("/w/notes.md");
    const html = written[0][1];
    expect(html.startsWith("<!DOCTYPE html>")).toBe(true);
    const doc = new DOMParser().parseFromString(html, "text/html");
    const inline = doc.querySelector(".math.inline.typeset")!;
    expect(inline.querySelector("math")).not.toBeNull();
    expect(inline.querySelector("annotation")?.textContent).toBe("\\pi r^2");
    // Bad TeX: KaTeX's error form keeps the source readable.
    expect(doc.querySelector(".math.display")?.textContent).toContain("\\frac{1}{");
    expect(html).not.toMatch(/<script|<link|katex\.min\.css/);
    expect(doc.querySelector("title")?.textContent).toBe("T");
  });

  it("leaves a page without formulas exactly as it came", async () => {
    const written: [string, string][] = [];
    host(
      { export_html: () => "<html>doc</html>" },
      {
        saveDialog: async () => "/out/n.html",
        writeTextFile: async (p, t) => void written.push([p, t]),
      },
    );
    await exportHtml("/w/notes.md");
    expect(written).toEqual([["/out/n.html", "<html>doc</html>"]]);
  });
});

describe("diagrams in an export", () => {
  it("draws each mermaid fence as an SVG, keeps the code when a diagram fails", async () => {
    const { typesetExportMaths } = await import("../src/settings/export-maths");
    const page =
      '<html><head></head><body><pre><code class="language-mermaid">graph LR; A--&gt;B</code></pre>' +
      '<pre><code class="language-mermaid">nonsense</code></pre><pre><code class="language-rust">fn x() {}</code></pre></body></html>';
    const fake = {
      initialize: () => {},
      render: async (_id: string, source: string) => {
        if (source === "nonsense") throw new Error("no diagram");
        return { svg: '<svg class="drawn"><script>alert(1)</script><g></g></svg>' };
      },
    };
    const html = await typesetExportMaths(page, { loadMermaid: async () => fake as never });
    const doc = new DOMParser().parseFromString(html, "text/html");
    expect(doc.querySelectorAll(".mermaid-diagram svg.drawn")).toHaveLength(1);
    expect(doc.querySelectorAll("code.language-mermaid")).toHaveLength(1);
    expect(doc.querySelector("code.language-rust")).not.toBeNull();
    expect(html).not.toContain("<script");
  });
});
