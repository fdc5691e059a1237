// An exported page stands on its own: opened in Chromium with every network request refused, it
// shows its fonts and images, asks for nothing, and runs none of the document's scripts.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { png } from "./png.mjs";
import { createRequire } from "node:module";
import { bins, requireBins, startWeb, writeTree } from "./web-harness.mjs";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const DOC = `---
title: Offline
...

# A page that travels

Body text with *emphasis*, **strong words** and \`code\`.

![pattern](img/pattern.png)

![gone](img/missing.png)

![remote](https://example.org/remote.png)

<img src="x" onerror="window.__ran = 'onerror'">
<script>window.__ran = 'script'</script>
<svg onload="window.__ran = 'svg'"></svg>
<iframe srcdoc="<script>parent.__ran = 'iframe'</script>"></iframe>
<meta http-equiv="refresh" content="0;url=https://example.org/">
<link rel="stylesheet" href="https://example.org/s.css">
<p style="background: url(https://example.org/b.png)">styled</p>

| a | b |
|---|---|
| 1 | 2 |
`;

let home;
let browser;

before(async () => {
  requireBins();
  home = mkdtempSync(join(tmpdir(), "quiren-export-"));
  writeTree(home, { "doc/page.md": DOC, "doc/img/pattern.png": png(40, 20), "doc/note.txt": 'hi <img src=x onerror="window.__ran=1">' });
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
  });
});

after(async () => {
  await browser?.close();
  if (home) rmSync(home, { recursive: true, force: true });
});

function exportPage(path) {
  const env = { PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: join(home, ".config") };
  return JSON.parse(execFileSync(bins.cmd, ["export_html", JSON.stringify({ path })], { env, encoding: "utf8" }));
}

// Serves `html` at one address and refuses every other request the page makes.
async function openOffline(html, name) {
  const context = await browser.newContext({ viewport: { width: 900, height: 900 } });
  const page = await context.newPage();
  const asked = [];
  const failed = [];
  const dialogs = [];
  page.on("dialog", (d) => (dialogs.push(d.message()), d.dismiss()));
  page.on("requestfailed", (r) => failed.push(r.url()));
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url === "http://export.test/page.html") return route.fulfill({ contentType: "text/html", body: html });
    asked.push(url);
    return route.abort();
  });
  const file = join(bins.out, `${name}.html`);
  writeFileSync(file, html);
  await page.goto("http://export.test/page.html");
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(300); // room for a refresh or a late load to happen
  return { context, page, asked, failed, dialogs };
}

describe("exported HTML offline", () => {
  it("shows its fonts and images with all network blocked, and runs nothing", async () => {
    const html = exportPage(join(home, "doc/page.md"));
    const { context, page, asked, failed, dialogs } = await openOffline(html, "export-offline");
    try {
      assert.deepEqual(asked, [], "the page asked for nothing");
      assert.deepEqual(failed, [], "no request failed");
      assert.deepEqual(dialogs, []);
      assert.equal(page.url(), "http://export.test/page.html", "no refresh navigated away");
      assert.equal(await page.evaluate(() => window.__ran ?? null), null, "no document script ran");
      assert.equal(await page.locator("iframe, script, svg, meta[http-equiv='refresh']").count(), 0);

      const fonts = await page.evaluate(() =>
        [...document.fonts].filter((f) => f.status === "loaded").map((f) => `${f.family.replace(/"/g, "")} ${f.weight} ${f.style}`).sort(),
      );
      for (const face of ["Newsreader 400 normal", "Newsreader 400 italic", "Newsreader 600 normal", "Playfair Display 500 normal", "JetBrains Mono 400 normal", "Inter 400 normal", "Inter 600 normal"])
        assert.ok(fonts.includes(face), `${face} loaded: ${fonts}`);
      const h1Font = await page.locator("h1").evaluate((h) => getComputedStyle(h).fontFamily);
      assert.match(h1Font, /Playfair Display/);

      const images = await page.locator("img").evaluateAll((imgs) =>
        imgs.map((i) => ({ alt: i.alt, src: (i.getAttribute("src") ?? "").slice(0, 22), width: i.naturalWidth })),
      );
      assert.deepEqual(images, [
        { alt: "pattern", src: "data:image/png;base64,", width: 40 },
        { alt: "gone", src: "", width: 0 },
        { alt: "remote", src: "", width: 0 },
        { alt: "", src: "", width: 0 },
      ]);
      assert.equal(await page.locator("td").count(), 2);
      await page.screenshot({ path: join(bins.out, "export-offline.png"), fullPage: true });
    } finally {
      await context.close();
    }
  });

  it("exports plain text with markup in it as an inert page", async () => {
    const html = exportPage(join(home, "doc/note.txt"));
    const { context, page, asked, failed } = await openOffline(html, "export-offline-text");
    try {
      assert.deepEqual(asked, []);
      assert.deepEqual(failed, []);
      assert.equal(await page.evaluate(() => window.__ran ?? null), null);
      assert.match(await page.locator("body").textContent(), /hi/);
    } finally {
      await context.close();
    }
  });
});

// The export menu's package rows in quiren-web: the browser cannot be handed a path to write, so
// each package arrives as a download; the ePub passes the checker, the .quiren opens again.
describe("package exports from the export menu", () => {
  it("downloads an ePub and a .quiren package that unpacks to the same document", async () => {
    const app = await startWeb({ files: { "trip.md": "---\ntitle: Trip\n---\n# Out\n\n![map](img/map.png)\n\n## Back\n\nHome.\n", "img/map.png": png(8, 8) } });
    try {
      const page = await app.open();
      const doc = join(app.workspace, "trip.md");
      const root = page.locator(`.tree-row[title="${app.workspace}"]`);
      if ((await root.getAttribute("aria-expanded")) !== "true") await root.click();
      await page.locator(`.file-card[title="${doc}"]`).click();
      await page.locator(".markdown-content h1").first().waitFor({ state: "attached" });

      const saved = {};
      for (const [row, name] of [["Export ePub", "trip.epub"], ["Export .quiren", "trip.quiren"]]) {
        await page.locator('.bottom-bar button[title="Share"]').click();
        await page.locator(".export-popover").waitFor();
        if (row === "Export ePub") await page.screenshot({ path: join(bins.out, "export-menu-packages.png") });
        const downloading = page.waitForEvent("download", { timeout: 60000 });
        await page.locator(".export-popover").getByRole("menuitem", { name: row }).click();
        const download = await downloading;
        assert.equal(download.suggestedFilename(), name);
        saved[name] = join(bins.out, `export-${name}`);
        await download.saveAs(saved[name]);
        await page.locator(".export-popover").waitFor({ state: "detached" });
        await page.getByText(`Saved ${name}`).waitFor();
      }

      const epub = readFileSync(saved["trip.epub"]);
      assert.equal(epub.subarray(30, 38).toString(), "mimetype");
      assert.equal(epub.subarray(38, 58).toString(), "application/epub+zip");
      const check = execFileSync("java", ["-jar", process.env.EPUBCHECK_JAR ?? "/usr/share/java/epubcheck.jar", "--quiet", saved["trip.epub"]], { encoding: "utf8" });
      assert.doesNotMatch(check, /ERROR|FATAL/);

      const into = join(app.home, "unpacked");
      const imported = app.cmd("import_quiren", { path: saved["trip.quiren"], dest: into });
      assert.equal(imported.path, join(into, "trip.md"));
      assert.equal(readFileSync(imported.path, "utf8"), readFileSync(doc, "utf8"));
      assert.deepEqual(readFileSync(join(into, "img/map.png")), readFileSync(join(app.workspace, "img/map.png")));
      // The page cannot make the web host unpack anywhere.
      const refused = await app.invoke("import_quiren", { path: saved["trip.quiren"], dest: join(app.home, "elsewhere") });
      assert.equal(refused.ok, false);
      // Nor write a package where it names.
      const elsewhere = join(app.home, "named-by-page.epub");
      const answer = await app.invoke("export_epub", { path: doc, dest: elsewhere });
      assert.equal(answer.ok, true);
      assert.equal(answer.value.path, "named-by-page.epub");
      assert.throws(() => readFileSync(elsewhere));
      app.assertNoProblems();
    } finally {
      await app.close();
    }
  });
});
