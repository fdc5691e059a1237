// The reader views in quiren-web, driven the way a reader uses them: documents are opened by
// clicking them in the workspace tree, navigation goes through the context panel, and what the
// views remember is checked in the sidecar files beside the documents.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { png } from "./png.mjs";
import { startWeb } from "./web-harness.mjs";

// --- fixture documents --------------------------------------------------------------------------

const prose = [
  "A reader spends most of an evening with text that was written for somebody else, and the sheet should stay out of the way while that happens.",
  "Long lines tire the eye, so the column stays narrow and the margins stay generous; headings give the page a rhythm a reader can come back to.",
  "Nothing on the page moves unless it is asked to, and the place where the reading stopped is kept beside the document for the next evening.",
  "Tables, quotations and code blocks each get a little room of their own, set apart from the running text without shouting over it.",
];
const paragraphs = (n, seed) => Array.from({ length: n }, (_, i) => `${prose[(i + seed) % prose.length]} ${prose[(i + seed + 1) % prose.length]}`).join("\n\n");

const GUIDE = `---
title: Field Guide
date: 2024-05-02
tags: [reading, notes]
---
# Field Guide

![A small pattern](img/pattern.png)

Start with [the other note](notes/other.md) or [its second part](notes/other.md#second-part), or
[jump to the details](#details).

## Getting Started

${paragraphs(5, 0)}

## Reading Longer Texts

${paragraphs(6, 1)}

### A Note on Margins

${paragraphs(4, 2)}

> Typography exists to honour content.

### Example

${paragraphs(2, 1)}

## Details

${paragraphs(6, 3)}

### Example

${paragraphs(2, 2)}

| Format | Extensions |
|---|---|
| Markdown | md, markdown |
| CSV | csv, tsv |

\`\`\`
${"wide ".repeat(60)}end of a line far wider than the sheet
\`\`\`

## Closing Words

${paragraphs(5, 1)}
`;

const OTHER = `# Other Note

This note is reached by a link from the field guide.

${paragraphs(8, 2)}

## Second Part

${paragraphs(8, 0)}
`;

const CITIES = `city,country,population,founded
Lyon,France,522250,43
Zürich,Switzerland,421878,15
Oslo,Norway,709037,1040
Bergen,Norway,291940,1070
Tartu,Estonia,97759,
Cork,Ireland,224004,915
Ghent,Belgium,265086,630
Kraków,Poland,804237,
`;

const CONFIG_JSON = JSON.stringify({
  name: "reader-demo",
  version: 3,
  private: true,
  license: null,
  window: { width: 500, height: 600, position: { x: 120, y: 80 } },
  themes: ["parchment", "midnight", "daylight"],
  formats: { markdown: { extensions: ["md", "markdown"], toc: true }, csv: { extensions: ["csv", "tsv"] } },
}, null, 2);

const SERVICES_YAML = `name: web
replicas: 2
ports: [80, 443]
---
name: worker
replicas: 4
queue: mail
---
name: cron
schedule: "0 3 * * *"
`;

const SETTINGS_INI = `; Reader settings
name = Quiren
debug = false

[window]
width = 500
height = 600

[fonts]
body = Newsreader
mono = JetBrains Mono
`;

const TOOL_PY = `"""Counts the words of every Markdown file below a folder."""
import pathlib
import sys


def words(path: pathlib.Path) -> int:
    # Front matter and code are counted too; this is a rough figure.
    return len(path.read_text(encoding="utf-8").split())


def main(root: str) -> None:
    total = 0
    for path in sorted(pathlib.Path(root).rglob("*.md")):
        n = words(path)
        total += n
        print(f"{n:8d}  {path}")
    print(f"{total:8d}  in total")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
`;

const README_TXT = `Reading list
============

Notes kept in plain text stay readable in any program, on any machine, for as long as there are machines.
Each line below is a book to finish before the summer.

- The Elements of Typographic Style
- Thinking with Type
- The Shape of Design
`;

const sceneNames = ["INT. LIGHTHOUSE - NIGHT", "EXT. HARBOUR - DAWN", "INT. FERRY CABIN - DAY", "EXT. CLIFF PATH - DUSK",
                    "INT. KITCHEN - NIGHT", "EXT. BEACH - MORNING"];
const FOUNTAIN = `Title: The Keeper
Author: A. Reader
Draft date: 2 May 2024

${sceneNames.map((scene, i) => `${scene}

${prose[i % prose.length]}

${prose[(i + 1) % prose.length]}

${i % 2 ? "MIRA" : "TOMAS"}
${i % 3 ? "(quietly)\n" : ""}The lamp has to be lit before the boat comes round the point.

${i % 2 ? "TOMAS" : "MIRA"}
Then we had better start walking.

${i === 2 ? "[[Check the tide tables for this scene.]]\n\n" : ""}${i === 3 ? "===\n\n" : ""}${i % 2 ? "CUT TO:" : "> FADE TO:"}
`).join("\n")}`;

const FILES = {
  "guide.md": GUIDE,
  "img/pattern.png": png(96, 48),
  "notes/other.md": OTHER,
  "notes/reading-list.txt": README_TXT,
  "data/cities.csv": CITIES,
  "data/config.json": CONFIG_JSON,
  "data/services.yaml": SERVICES_YAML,
  "data/settings.ini": SETTINGS_INI,
  "scripts/count_words.py": TOOL_PY,
  "film/the-keeper.fountain": FOUNTAIN,
};

// --- helpers ------------------------------------------------------------------------------------

let app;
let page;
const doc = (rel) => join(app.workspace, rel);
const shotName = (name) => `viewer-${name}`;

// Opens a document the way a reader does: unfold its folders in the tree, click its card.
async function openFromTree(rel, viewSelector) {
  const path = doc(rel);
  const folders = [];
  for (let d = dirname(path); d.length >= app.workspace.length; d = dirname(d)) folders.unshift(d);
  for (const folder of folders) {
    const row = page.locator(`.tree-row[title="${folder}"]`);
    if ((await row.getAttribute("aria-expanded")) !== "true") await row.click();
  }
  await page.locator(`.file-card[title="${path}"]`).click();
  await page.locator(`.file-card.current[title="${path}"]`).waitFor();
  await page.locator(viewSelector).first().waitFor();
  // The stored reading position is put back a frame or more after the view draws.
  await page.locator('.content-sheet:not([aria-busy="true"])').waitFor();
  return path;
}

// How far below the sheet's top edge an element sits.
const offsetInSheet = (selector) =>
  page.evaluate((sel) => {
    const el = document.querySelector(sel);
    const sheet = document.querySelector(".content-sheet");
    return el && sheet ? el.getBoundingClientRect().top - sheet.getBoundingClientRect().top : null;
  }, selector);

// Waits until an element has come to rest `expected` px below the sheet's top (smooth scrolls).
async function waitForOffset(selector, expected, tolerance = 2) {
  await page.waitForFunction(
    ([sel, want, tol]) => {
      const el = document.querySelector(sel);
      const sheet = document.querySelector(".content-sheet");
      if (!el || !sheet) return false;
      const now = el.getBoundingClientRect().top - sheet.getBoundingClientRect().top;
      const settled = window.__lastOffset !== undefined && Math.abs(window.__lastOffset - now) < 0.5;
      window.__lastOffset = now;
      return settled && Math.abs(now - want) <= tol;
    },
    [selector, expected, tolerance],
    { polling: 100, timeout: 20000 },
  );
  await page.evaluate(() => delete window.__lastOffset);
}

// The panel's heading as the view named it (the panel sets it in capitals).
const panelTitle = () => page.locator(".context-panel .sidebar-header").evaluate((el) => el.textContent.trim());
const contextItem = (id) => page.locator(`.context-panel .sidebar-item[data-item-id="${id}"]`);

function sidecarFile(path) {
  return join(dirname(path), ".quiren", `${basename(path)}.quiren.json`);
}
function readSidecar(path) {
  try {
    return JSON.parse(readFileSync(sidecarFile(path), "utf8"));
  } catch {
    return null; // not written yet, or caught halfway through an atomic replace
  }
}
// Polls the sidecar beside `path` until `accept(view)` holds.
async function waitForSidecar(path, accept, what) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const sidecar = readSidecar(path);
    if (sidecar && accept(sidecar.view)) return sidecar.view;
    if (Date.now() > deadline) assert.fail(`sidecar of ${basename(path)} never showed ${what}: ${JSON.stringify(sidecar)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function screenshot(name) {
  // Fonts and the highlighter arrive asynchronously; shoot a settled page.
  await page.evaluate(() => document.fonts.ready);
  await app.screenshot(shotName(name));
}

const columnTexts = (column) =>
  page.locator(`.csv-table tbody tr.csv-row td:nth-child(${column + 1})`).allTextContents();

// --- the tests ----------------------------------------------------------------------------------

// A folder whose name is Latin-1 "café" (not UTF-8), holding a document with two images: one
// named in UTF-8, one whose own name is Latin-1 too, referred to by the escape of its byte.
const LATIN_FOLDER = Buffer.from("caf\xe9", "latin1");
const LATIN_DOC = "# Caf\u00e9 images\n\n![plain](pattern.png)\n\n![latin](caf%E9.png)\n";
// How the page names such a byte: U+FFFD and the byte in hex as two tag characters.
const pageByte = (hex) => "\uFFFD" + [...hex].map((c) => String.fromCodePoint(0xe0000 + c.charCodeAt(0))).join("");

function writeLatinFolder(workspace) {
  const folder = Buffer.concat([Buffer.from(`${workspace}/`), LATIN_FOLDER]);
  mkdirSync(folder);
  const inFolder = (name) => Buffer.concat([folder, Buffer.from("/"), Buffer.from(name, "latin1")]);
  writeFileSync(inFolder("images.md"), LATIN_DOC);
  writeFileSync(inFolder("pattern.png"), png(96, 48));
  writeFileSync(inFolder("caf\xe9.png"), png(40, 30));
}

before(async () => {
  app = await startWeb({ files: FILES });
  writeLatinFolder(app.workspace);
  page = await app.open();
});

after(async () => {
  await app?.close();
});

// Every failure leaves a picture of the page behind.
function step(name, body) {
  return it(name, async () => {
    try {
      await body();
    } catch (e) {
      await app.screenshot(`failure-viewers-${name.replace(/\W+/g, "-")}`).catch(() => {});
      throw e;
    }
  });
}

describe("reader views in quiren-web", () => {
  step("Markdown: front matter, table of contents and heading navigation", async () => {
    await openFromTree("guide.md", ".markdown-content h2");
    assert.equal(await panelTitle(), "Table of Contents");
    assert.deepEqual(await page.locator(".frontmatter-tag").allTextContents(), ["reading", "notes"]);
    // The leading h1 is the title area's business, not the body's.
    assert.equal(await page.locator(".markdown-content h1").first().isVisible(), false);
    const ids = await page.locator(".context-panel .sidebar-item").evaluateAll((els) => els.map((e) => e.dataset.itemId));
    assert.ok(ids.includes("details") && ids.includes("closing-words"), `toc ids: ${ids}`);
    // A code line wider than the sheet scrolls inside its block; the column keeps the sheet's width.
    const fit = await page.evaluate(() => {
      const sheet = document.querySelector(".content-sheet").getBoundingClientRect();
      const column = document.querySelector(".markdown-viewer").getBoundingClientRect();
      const pre = document.querySelector(".markdown-content pre");
      return { inside: column.right <= sheet.right + 0.5, scrolls: pre.scrollWidth > pre.clientWidth };
    });
    assert.deepEqual(fit, { inside: true, scrolls: true });
    // At the very top the first heading is the active one.
    await page.locator(`.context-panel .sidebar-item.active[data-item-id="${ids[0]}"]`).waitFor();

    await contextItem("details").click();
    await waitForOffset('.markdown-content [id="details"]', 20);
    await page.locator('.context-panel .sidebar-item.active[data-item-id="details"]').waitFor();

    // Two headings share the id "example"; each entry leads to its own.
    await contextItem("example 1").click();
    await page.waitForFunction(() => {
      const second = document.querySelectorAll('.markdown-content [id="example"]')[1];
      const sheet = document.querySelector(".content-sheet");
      return Math.abs(second.getBoundingClientRect().top - sheet.getBoundingClientRect().top - 20) <= 2;
    }, null, { polling: 100, timeout: 20000 });

    await contextItem("reading-longer-texts").click();
    await waitForOffset('.markdown-content [id="reading-longer-texts"]', 20);
    await page.locator('.context-panel .sidebar-item.active[data-item-id="reading-longer-texts"]').waitFor();

    // The panel's title goes back to the top.
    await page.locator(".context-panel .sidebar-header").click();
    await page.waitForFunction(() => document.querySelector(".content-sheet").scrollTop === 0);
    await screenshot("markdown");
  });

  step("Markdown: a relative image loads through the host's image route", async () => {
    const img = page.locator(".markdown-content img");
    const src = await img.getAttribute("src");
    // The browser loads it by itself, so the token rides in the URL (never in a cookie).
    assert.equal(src, `/_doc-image?path=${encodeURIComponent(doc("img/pattern.png"))}&token=${app.token}`);
    await page.waitForFunction(() => {
      const i = document.querySelector(".markdown-content img");
      return i && i.complete && i.naturalWidth > 0;
    });
    assert.deepEqual(await img.evaluate((i) => [i.naturalWidth, i.naturalHeight]), [96, 48]);
  });

  step("Markdown: an in-page anchor scrolls the sheet, a relative link opens the other document", async () => {
    await page.locator('.markdown-content a[href="#details"]').click();
    await waitForOffset('.markdown-content [id="details"]', 20);
    assert.ok(page.url().startsWith(app.pageUrl.split("?")[0]), "the page itself never navigates");

    await page.locator(".context-panel .sidebar-header").click();
    await page.waitForFunction(() => document.querySelector(".content-sheet").scrollTop === 0);
    await page.locator('.markdown-content a[href="notes/other.md"]').click();
    await page.locator(".markdown-content").getByText("This note is reached by a link from the field guide.").waitFor();
    assert.equal(await page.locator(".sheet-footer").getByText("other.md").count(), 1);
    assert.equal(new URL(page.url()).pathname, new URL(app.pageUrl).pathname);

    // A link with a fragment opens the document at that heading.
    await openFromTree("guide.md", ".markdown-content h2");
    await page.locator('.markdown-content a[href="notes/other.md#second-part"]').click();
    await waitForOffset('.markdown-content [id="second-part"]', 20);
  });

  step("Markdown: images in a folder, or with names, that are not UTF-8 load too", async () => {
    const folder = doc(`caf${pageByte("E9")}`);
    const row = page.locator(`.tree-row[title="${folder}"]`);
    if ((await row.getAttribute("aria-expanded")) !== "true") await row.click();
    await page.locator(`.file-card[title="${folder}/images.md"]`).click();
    await page.locator('.markdown-content img[alt="latin"]').waitFor();
    const expected = {
      plain: [`${folder}/pattern.png`, 96, 48],
      latin: [`${folder}/caf${pageByte("E9")}.png`, 40, 30],
    };
    for (const [alt, [path, width, height]] of Object.entries(expected)) {
      const img = page.locator(`.markdown-content img[alt="${alt}"]`);
      assert.equal(await img.getAttribute("src"), `/_doc-image?path=${encodeURIComponent(path)}&token=${app.token}`);
      await page.waitForFunction((a) => {
        const i = document.querySelector(`.markdown-content img[alt="${a}"]`);
        return i && i.complete && i.naturalWidth > 0;
      }, alt);
      assert.deepEqual(await img.evaluate((i) => [i.naturalWidth, i.naturalHeight]), [width, height], alt);
    }
    await screenshot("markdown-latin1-images");
  });

  step("the reading position is kept in the sidecar and restored on reopening", async () => {
    const guide = await openFromTree("guide.md", ".markdown-content h2");
    // Read down to the section on margins, as a reader would with the wheel.
    const target = await page.evaluate(() => {
      const sheet = document.querySelector(".content-sheet");
      const p = document.querySelector('.markdown-content [id="a-note-on-margins"]');
      sheet.scrollTop = p.getBoundingClientRect().top - sheet.getBoundingClientRect().top + sheet.scrollTop - 137;
      return { top: sheet.scrollTop, height: sheet.scrollHeight };
    });
    assert.ok(target.top > 200, "the guide is long enough to scroll");
    const anchor = '.markdown-content [id="a-note-on-margins"]';
    const where = await offsetInSheet(anchor);
    await waitForSidecar(guide, (v) => Math.abs(v.scroll_position - target.top / target.height) < 1e-6,
                         "the scrolled position");

    await openFromTree("notes/reading-list.txt", ".plaintext-viewer");
    await openFromTree("guide.md", ".markdown-content h2");
    await waitForOffset(anchor, where, 3);
  });

  step("CSV: sorting by a column is kept in the sidecar and restored", async () => {
    const csv = await openFromTree("data/cities.csv", ".csv-table tbody tr.csv-row");
    assert.equal(await panelTitle(), "Columns");
    assert.deepEqual(await columnTexts(0), ["Lyon", "Zürich", "Oslo", "Bergen", "Tartu", "Cork", "Ghent", "Kraków"]);
    const population = page.locator(".csv-table th", { hasText: "population" });
    await population.click();
    await page.waitForFunction(() => document.querySelector(".csv-table tbody tr.csv-row td")?.textContent === "Tartu");
    assert.equal(await population.innerText(), "POPULATION↑");
    await population.click();
    await page.waitForFunction(() => document.querySelector(".csv-table tbody tr.csv-row td")?.textContent === "Kraków");
    assert.deepEqual((await columnTexts(2)).map(Number), [804237, 709037, 522250, 421878, 291940, 265086, 224004, 97759]);
    await waitForSidecar(csv, (v) => v.sort_column === 2 && v.sort_direction === "Desc", "population, descending");
    await screenshot("csv");

    // Choosing a column in the context panel sorts by it too; empty cells count as 0.
    await contextItem("3").click();
    await page.waitForFunction(() => document.querySelector(".csv-table th.sorted")?.textContent.startsWith("founded"));
    await page.locator('.csv-viewer[aria-busy="false"]').waitFor();
    assert.deepEqual(await columnTexts(3), ["", "", "15", "43", "630", "915", "1040", "1070"]);
    await waitForSidecar(csv, (v) => v.sort_column === 3 && v.sort_direction === "Asc", "founded, ascending");
    await contextItem("2").click();
    await contextItem("2").click();
    await waitForSidecar(csv, (v) => v.sort_column === 2 && v.sort_direction === "Desc", "population, descending again");

    await openFromTree("data/settings.ini", ".ini-viewer");
    await openFromTree("data/cities.csv", ".csv-table tbody tr.csv-row");
    await page.waitForFunction(() => document.querySelector(".csv-table tbody tr.csv-row td")?.textContent === "Kraków");
    assert.equal(await page.locator(".csv-table th.sorted").innerText(), "POPULATION↓");
    assert.deepEqual(await columnTexts(0), ["Kraków", "Oslo", "Lyon", "Zürich", "Bergen", "Ghent", "Cork", "Tartu"]);
  });

  step("JSON: expand-all mode and opening or closing single blocks", async () => {
    await openFromTree("data/config.json", ".json-line");
    assert.equal(await panelTitle(), "Keys");
    assert.deepEqual(await page.locator(".context-panel .sidebar-item .item-badge").allTextContents(),
                     ["{2}", "null", "string", "boolean", "[3]", "number", "{3}"]); // keys in byte order
    const mode = page.locator(".json-mode");
    const summary = (key) => page.locator(".json-summary", { has: page.locator(`.json-key:text-is("${key}")`) });
    const leaf = (key) => page.locator(".json-line", { has: page.locator(`.json-key:text-is("${key}")`) });

    // Expand-all is on: even the block two levels down is open.
    assert.equal((await mode.innerText()).trim(), "Collapse All");
    assert.match(await summary("position").innerText(), /^▾ position: \{\s*2 keys$/);
    assert.equal(await leaf("x").count(), 1);
    await screenshot("json");

    // Off: the top two levels stay open, deeper blocks close.
    await mode.click();
    await page.waitForFunction(() => document.querySelector(".json-mode").textContent.trim() === "Expand All");
    assert.match(await summary("position").innerText(), /^▸/);
    assert.equal(await leaf("x").count(), 0);
    assert.match(await summary("window").innerText(), /^▾/);
    assert.equal(await leaf("width").count(), 1);

    // Single blocks open and close by hand.
    await summary("position").click();
    await leaf("x").waitFor();
    await summary("window").click();
    await page.waitForFunction(() => ![...document.querySelectorAll(".json-key")].some((k) => k.textContent === "width"));
    assert.match(await summary("window").innerText(), /^▸/);
    assert.match(await summary("formats").innerText(), /^▾/);

    // Flipping the mode again re-applies it to every block, hand-made choices included.
    await mode.click();
    await page.waitForFunction(() => document.querySelector(".json-mode").textContent.trim() === "Collapse All");
    assert.match(await summary("window").innerText(), /^▾/);
    assert.equal(await leaf("x").count(), 1);
  });

  step("YAML: one tab per document, chosen by tab or from the context panel", async () => {
    await openFromTree("data/services.yaml", ".yaml-viewer");
    assert.equal(await panelTitle(), "Documents");
    const tabs = page.locator(".yaml-tab");
    assert.deepEqual((await tabs.allTextContents()).map((t) => t.trim()), ["Document 1", "Document 2", "Document 3"]);
    const text = page.locator(".yaml-text");
    assert.match(await text.innerText(), /^name: web/);
    await tabs.nth(1).click();
    await page.locator('.yaml-tab.selected:has-text("Document 2")').waitFor();
    assert.match(await text.innerText(), /^name: worker\nreplicas: 4\nqueue: mail$/);
    await screenshot("yaml");
    await contextItem("2").click();
    await page.locator('.yaml-tab.selected:has-text("Document 3")').waitFor();
    assert.match(await text.innerText(), /^name: cron/);
    await page.locator('.context-panel .sidebar-item.active[data-item-id="2"]').waitFor();
  });

  step("INI: sections fold and unfold", async () => {
    await openFromTree("data/settings.ini", ".ini-viewer");
    assert.deepEqual(await page.locator(".context-panel .sidebar-item .item-label").allTextContents(),
                     ["Global", "[window]", "[fonts]"]);
    const header = page.locator('.ini-section-header:has-text("[window]")');
    const windowKeys = page.locator('[data-section="window"] .ini-key');
    assert.deepEqual(await windowKeys.allTextContents(), ["width", "height"]);
    await screenshot("ini");
    await header.click();
    await page.waitForFunction(() => !document.querySelector('[data-section="window"] .ini-key'));
    assert.equal(await header.getAttribute("aria-expanded"), "false");
    assert.match(await header.innerText(), /^▸/);
    // The other section stays as it was.
    assert.deepEqual(await page.locator('[data-section="fonts"] .ini-key').allTextContents(), ["body", "mono"]);
    await header.click();
    await windowKeys.first().waitFor();
    assert.match(await header.innerText(), /^▾/);
  });

  step("screenplay: scenes and characters in the context panel; choosing a scene scrolls to it", async () => {
    await openFromTree("film/the-keeper.fountain", ".fountain-viewer .scene-heading");
    assert.equal(await panelTitle(), "Scenes");
    const ids = await page.locator(".context-panel .sidebar-item").evaluateAll((els) => els.map((e) => e.dataset.itemId));
    assert.deepEqual(ids, [...sceneNames.map((_, i) => `scene-${i}`), "_characters_header", "char-TOMAS", "char-MIRA"]);
    // Each scene carries its typeset page; each character the number of speeches.
    const badges = await page.locator(".context-panel .sidebar-item .item-badge").allTextContents();
    assert.equal(badges.length, sceneNames.length + 2);
    assert.deepEqual(badges.slice(-2), ["6", "6"]);
    for (const b of badges.slice(0, -2)) assert.match(b, /^p\. \d+$/);
    assert.equal(await page.locator(".title-page-title").innerText(), "THE KEEPER");
    await screenshot("fountain");

    await contextItem("scene-4").click();
    await waitForOffset('.fountain-viewer [data-anchor="scene-4"]', 20);
    assert.equal(await page.locator('[data-anchor="scene-4"]').innerText(), "INT. KITCHEN - NIGHT");
    await contextItem("scene-1").click();
    await waitForOffset('.fountain-viewer [data-anchor="scene-1"]', 20);
  });

  step("code and plain text views", async () => {
    await openFromTree("scripts/count_words.py", ".code-viewer .code-line");
    // The highlighted form replaces the plain one once the grammar has loaded.
    await page.locator(".code-viewer.highlighted").waitFor();
    assert.equal(await page.locator(".code-line").count(), TOOL_PY.trimEnd().split("\n").length);
    assert.ok((await page.locator(".code-source span[style*=color]").count()) > 10, "tokens are coloured");
    await screenshot("code");

    const list = await openFromTree("notes/reading-list.txt", ".plaintext-viewer");
    assert.equal(await panelTitle(), "File Info");
    await screenshot("plaintext");
    // Plain text reads in the monospace face until the reader picks the reading font for it.
    const face = () =>
      page.locator(".plaintext-viewer pre").first().evaluate((el) => getComputedStyle(el).fontFamily);
    assert.match(await face(), /mono/i);
    await page.locator(".text-face").click();
    await page.waitForFunction(() => document.querySelector(".text-face")?.getAttribute("aria-pressed") === "false");
    assert.doesNotMatch(await face(), /mono/i);
    await waitForSidecar(list, (v) => v.text_face === "Reading", "the reading font");
  });

  step("nothing went wrong in the page", async () => {
    app.assertNoProblems();
  });
});
