// Every view a reader meets, with small fixture documents that exercise what each view paints
// (muted lines, quotes, table headers, all heading levels, every kind of JSON/YAML/INI value),
// and the steps that bring each view on screen. Shared by the accessibility test, the contrast
// report and the screenshot script, so that all three look at the same things.
import { join } from "node:path";

export const THEMES = ["midnight", "ember", "parchment", "daylight"];

const MARKDOWN = `---
title: Field Notes
date: 2024-05-02
tags: [reading, notes]
---
# Field Notes

Start with [the data](table.csv) and read on. Some **strong** words and \`inline code\`.

## Second level

> A quotation set apart from the running text, where muted colours used to fade too far.

### Third level

#### Fourth level

##### Fifth level

###### Sixth level

| Column | Value |
|---|---|
| alpha | 1 |
| beta | 2 |

\`\`\`js
const answer = a >= 42 ? "yes" : null; // a comment --> arrow
\`\`\`

- a list item
- another one
`;

const FOUNTAIN = `Title: The Long Evening
Credit: Written by
Author: A. Writer
Draft date: 1 May 2024

INT. KITCHEN - NIGHT

A kettle hums. MARA (40s) stares at a letter.

MARA
(quietly)
It came back.

[[A note for the next draft.]]

CUT TO:

EXT. GARDEN - CONTINUOUS

Rain.
`;

const JSON_DOC = JSON.stringify(
  { name: "reader", version: 3, ratio: 0.75, enabled: true, missing: null, tags: ["a", "b"], nested: { deep: { key: ">= 2" } } },
  null,
  2,
);

const YAML_DOC = `# settings for the reader
name: reader
version: 3
enabled: false
nothing: null
list:
  - one
  - two
nested:
  key: "a >= b"
`;

const INI_DOC = `; a comment line
[general]
name = reader
count = 12
enabled = true

[paths]
home = ~/documents
`;

const CODE_DOC = `// A small program with the operators that ligatures used to rewrite.
function compare(a, b) {
  if (a >= b && a !== 0) return a => b; // -->
  return "text" + 42;
}
`;

const TEXT_DOC = `MIT License

+--------+-------+
| name   | count |
+--------+-------+
| a      |  1    |
+--------+-------+
`;

export const FILES = {
  "notes.md": MARKDOWN,
  "script.fountain": FOUNTAIN,
  "table.csv": "name,count,comment\nalpha,1,first row\nbeta,2,second row\ngamma,3,third\n",
  "table.tsv": "name\tcount\nalpha\t1\nbeta\t2\n",
  "data.json": JSON_DOC,
  "config.yaml": YAML_DOC,
  "settings.ini": INI_DOC,
  "program.js": CODE_DOC,
  "licence.txt": TEXT_DOC,
};

/** The document views: name, fixture file, and a selector that shows the view is drawn. */
export const DOCUMENT_VIEWS = [
  { name: "markdown", file: "notes.md", ready: ".markdown-content h2" },
  { name: "fountain", file: "script.fountain", ready: ".fountain-viewer" },
  { name: "csv", file: "table.csv", ready: ".csv-table td" },
  { name: "tsv", file: "table.tsv", ready: ".csv-table td" },
  { name: "json", file: "data.json", ready: ".json-viewer" },
  { name: "yaml", file: "config.yaml", ready: ".yaml-viewer" },
  { name: "ini", file: "settings.ini", ready: ".ini-viewer" },
  { name: "code", file: "program.js", ready: ".code-viewer" },
  { name: "text", file: "licence.txt", ready: ".plaintext-viewer" },
];

/** Waits until nothing on the page is transitioning (theme cross-fades, the drawer's slide). */
export async function settled(page) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"), null, {
    polling: 100,
  });
}

/** Chooses a built-in theme the way a reader does: the quick selector's theme card. */
export async function useTheme(app, id) {
  const page = app.page;
  const name = id[0].toUpperCase() + id.slice(1);
  await page.locator('button[title="Switch theme"]').click();
  await page.locator(`.quick-selector .theme-card[title="${name}"]`).click();
  await page.waitForFunction((t) => document.documentElement.dataset.theme === t, id);
  await page.keyboard.press("Escape");
  await page.locator(".quick-selector").waitFor({ state: "detached" });
  await settled(page);
}

/** Expands the workspace folder when it is folded, opening the left sidebar first when a small
 * window has put it away. */
export async function expandWorkspace(app) {
  if ((await app.page.locator(".left-sidebar").count()) === 0) {
    await app.page.click('button[title="Open left sidebar"]');
    await app.page.locator(".left-sidebar").waitFor();
  }
  const row = app.page.locator(`.tree-row[title="${app.workspace}"]`);
  await row.waitFor();
  if ((await row.getAttribute("aria-expanded")) !== "true") await row.click();
}

/** Opens a fixture document by clicking its card in the tree and waits for its view. */
export async function openDocument(app, view) {
  const path = join(app.workspace, view.file);
  await expandWorkspace(app);
  await app.page.locator(`.file-card[title="${path}"]`).click();
  await app.page.locator(`.file-card.current[title="${path}"]`).waitFor();
  await app.page.locator(view.ready).first().waitFor();
  return path;
}
