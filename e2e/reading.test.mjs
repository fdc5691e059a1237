// Reading essentials in quiren-web: find in the document (also where a view draws only part of
// it), reading with the keyboard alone, fuzzy and full-text search, starting where the reader
// left off, and the error view with "Open as" for a text that is not UTF-8.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startWeb, withWeb } from "./web-harness.mjs";

const para = (topic, i) =>
  `${topic} paragraph ${i}. The path bends along the shore, where the wind keeps the grass low ` +
  `and the light changes every few minutes. Walkers stop here to read the water and the sky.`;

// A long Markdown document with three mentions of "zephyr" far apart.
const LONG_MD = Array.from({ length: 120 }, (_, s) => {
  const body = Array.from({ length: 4 }, (_, i) => para(`Section ${s + 1}`, i + 1));
  if (s === 30 || s === 80 || s === 118) body[2] += " A zephyr moves over the water.";
  return `## Section ${s + 1}\n\n${body.join("\n\n")}\n`;
}).join("\n");

// JSON whose match sits three levels down: closed when the view opens.
const JSON_DOC = JSON.stringify(
  {
    fleet: Array.from({ length: 40 }, (_, i) => ({
      id: i,
      crew: { captain: { name: i === 33 ? "Marlow Needlesworth" : `Captain ${i}`, years: i } },
    })),
  },
  null,
  2,
);

const CSV_DOC =
  "id,name,port\n" +
  Array.from({ length: 3000 }, (_, i) => `${i},${i === 2400 ? "quillfeather" : `sailor ${i}`},port ${i % 17}`).join("\n") +
  "\n";

// "café, naïve, crème brûlée" in Latin-1.
const LATIN1_JS = Buffer.from("// caf\xe9, na\xefve, cr\xe8me br\xfbl\xe9e\nconst menu = 'cr\xeape';\n", "latin1");

const FILES = {
  "guide/long-read.md": `# Long Read\n\n${LONG_MD}`,
  "data/fleet.json": JSON_DOC,
  "data/crew.csv": CSV_DOC,
  "scripts/night-bus.fountain": "INT. NIGHT BUS - NIGHT\n\nThe lighthouse keeper rides alone.\n",
  "notes/keeper.md": "# Keeper\n\nEvery lighthouse keeper keeps a log.\n\nThe lighthouse keeper sleeps by day.\n",
  "legacy/old-menu.js": LATIN1_JS,
};

const titleIs = (page, title) =>
  page.waitForFunction((t) => document.querySelector(".title-text")?.textContent?.trim() === t, title);
const findCount = (page, text) =>
  page.waitForFunction((t) => document.querySelector(".find-count")?.textContent?.trim() === t, text, {
    timeout: 30000,
  });

// Opens a document through the search field, the way a keyboard user would.
async function openBySearch(page, name) {
  await page.keyboard.press("Control+KeyK");
  await page.locator(".spotlight-input").fill(name);
  await page.waitForFunction(
    (n) => document.querySelector(".spotlight-result .result-name")?.textContent === n,
    name,
  );
  await page.keyboard.press("Enter");
  await titleIs(page, name.replace(/\.[^.]+$/, ""));
}

// The current match's text and whether it lies inside the sheet's visible part.
function currentMatch() {
  const h = CSS.highlights?.get("find-current");
  const range = h ? [...h][0] : null;
  if (!range) return null;
  const r = range.getBoundingClientRect();
  const s = document.querySelector(".content-sheet").getBoundingClientRect();
  return { text: range.toString(), visible: r.height > 0 && r.top >= s.top && r.bottom <= s.bottom };
}
const faintCount = (page) => page.evaluate(() => CSS.highlights?.get("find-match")?.size ?? 0);

async function startFind(page, query) {
  await page.keyboard.press("Control+KeyF");
  await page.waitForSelector(".find-input");
  assert.equal(await page.evaluate(() => document.activeElement?.className.includes("find-input")), true);
  await page.locator(".find-input").fill(query);
}

test("reading essentials", { timeout: 900000 }, async (t) => {
  await withWeb({ name: "reading", files: FILES }, async (app) => {
    await app.context.addInitScript(`window.currentMatch = ${currentMatch.toString()};`);
    const page = await app.open();
    await page.waitForFunction(() => document.querySelectorAll(".tree-row").length >= 2);

    await t.test("find in a long Markdown document: n of m, next, previous, Escape", async () => {
      await openBySearch(page, "long-read.md");
      await startFind(page, "zephyr");
      await findCount(page, "1 of 3");
      const m = await page.waitForFunction(() => currentMatch()).then((h) => h.jsonValue());
      assert.equal(m.text, "zephyr");
      await page.waitForFunction(() => currentMatch()?.visible === true);
      assert.ok((await faintCount(page)) >= 1);
      await page.keyboard.press("Enter");
      await findCount(page, "2 of 3");
      await page.keyboard.press("F3");
      await findCount(page, "3 of 3");
      await page.waitForFunction(() => currentMatch()?.visible === true);
      await page.keyboard.press("Shift+Enter");
      await findCount(page, "2 of 3");
      // Match case: "Zephyr" is not in the text.
      await page.locator(".find-case").click();
      await page.locator(".find-input").fill("Zephyr");
      await findCount(page, "No results");
      await page.locator(".find-case").click();
      await findCount(page, "1 of 3");
      await app.screenshot("reading-find-markdown");
      await page.locator(".find-input").focus();
      await page.keyboard.press("Escape");
      await page.waitForSelector(".find-bar", { state: "detached" });
      assert.ok(await page.evaluate(() => document.activeElement?.classList.contains("content-sheet")));
      assert.equal(await page.evaluate(() => CSS.highlights.get("find-current")), undefined);
    });

    await t.test("find opens the closed JSON blocks that hold the match", async () => {
      await openBySearch(page, "fleet.json");
      await page.waitForSelector(".json-line");
      // Three levels down: not drawn while the blocks are closed.
      assert.equal(await page.locator(".json-line", { hasText: "Needlesworth" }).count(), 0);
      await startFind(page, "needlesworth");
      await findCount(page, "1 of 1");
      await page.waitForSelector(".json-line >> text=Needlesworth");
      await page.waitForFunction(() => currentMatch()?.text === "Needlesworth" && currentMatch().visible);
      await page.keyboard.press("Escape");
    });

    await t.test("find reaches CSV rows far beyond the first screen", async () => {
      await openBySearch(page, "crew.csv");
      await page.waitForSelector(".csv-row");
      assert.equal(await page.locator(".csv-row", { hasText: "quillfeather" }).count(), 0);
      await startFind(page, "quillfeather");
      await findCount(page, "1 of 1");
      await page.waitForFunction(() => currentMatch()?.text === "quillfeather" && currentMatch().visible);
      await app.screenshot("reading-find-csv");
      await page.keyboard.press("Escape");
    });

    await t.test("keyboard-only reading right after opening through search", async () => {
      await openBySearch(page, "long-read.md");
      await page.waitForFunction(() => document.activeElement?.classList.contains("content-sheet"));
      const top = () => page.evaluate(() => document.querySelector(".content-sheet").scrollTop);
      // Waits for the sheet to reach a place and stay there: Chromium drops a scrolling key that
      // comes in the last frame of the previous key's smooth scroll, which no hand is quick enough for.
      const reaches = async (predicate, arg) => {
        await page.waitForFunction(predicate, arg);
        await page.evaluate(
          () =>
            new Promise((resolve) => {
              const sheet = document.querySelector(".content-sheet");
              let last = sheet.scrollTop;
              let since = performance.now();
              const tick = () => {
                if (sheet.scrollTop !== last) [last, since] = [sheet.scrollTop, performance.now()];
                if (performance.now() - since > 150) resolve();
                else requestAnimationFrame(tick);
              };
              requestAnimationFrame(tick);
            }),
        );
      };
      // The place this document was left at earlier comes back from its sidecar first.
      await reaches(() => document.querySelector(".content-sheet").scrollTop > 0);
      await page.keyboard.press("Home");
      await reaches(() => document.querySelector(".content-sheet").scrollTop === 0);
      await page.keyboard.press("PageDown");
      await reaches(() => document.querySelector(".content-sheet").scrollTop > 200);
      const afterPage = await top();
      await page.keyboard.press("j");
      await reaches((y) => document.querySelector(".content-sheet").scrollTop > y, afterPage);
      await page.keyboard.press("End");
      await reaches(() => {
        const s = document.querySelector(".content-sheet");
        return s.scrollTop + s.clientHeight >= s.scrollHeight - 2;
      });
      // ] goes to the next heading from the one in view; here at the end it stays put, [ goes back.
      await page.keyboard.press("Home");
      await reaches(() => document.querySelector(".content-sheet").scrollTop === 0);
      await page.keyboard.press("]");
      await page.waitForFunction(() => document.querySelector(".content-sheet").scrollTop > 0);
    });

    await t.test("fuzzy names with folders, and lines in documents that open at the match", async () => {
      await page.keyboard.press("Control+KeyK");
      await page.locator(".spotlight-input").fill("night bus");
      await page.waitForFunction(
        () => document.querySelector(".spotlight-result .result-name")?.textContent === "night-bus.fountain",
      );
      const first = page.locator(".spotlight-result").first();
      assert.equal((await first.locator(".result-folder").textContent()).trim(), "workspace/scripts");
      assert.ok((await first.locator(".result-name mark").count()) >= 2);

      await page.locator(".spotlight-input").fill("lighthouse keeper");
      await page.waitForSelector(".spotlight-section >> text=In documents");
      await page.waitForFunction(() => document.querySelectorAll(".document-result").length === 3);
      const lines = await page.locator(".document-result .result-folder").allTextContents();
      assert.deepEqual(lines, ["notes/keeper.md:3", "notes/keeper.md:5", "scripts/night-bus.fountain:3"]);
      await app.screenshot("reading-search");
      // Down to the second line of keeper.md, and Enter.
      const names = await page.locator(".spotlight-result:not(.document-result)").count();
      for (let i = 0; i < names + 1; i++) await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await titleIs(page, "keeper");
      await page.waitForSelector(".find-bar");
      assert.equal(await page.locator(".find-input").inputValue(), "lighthouse keeper");
      await findCount(page, "2 of 2");
      await page.waitForFunction(() => currentMatch()?.visible === true);
      assert.ok(await page.evaluate(() => document.activeElement?.classList.contains("content-sheet")));
      await page.keyboard.press("Escape");
    });

    await t.test("a Latin-1 file shows the error in the sheet and opens as its encoding", async () => {
      await openBySearch(page, "long-read.md");
      await page.keyboard.press("Control+KeyK");
      await page.locator(".spotlight-input").fill("old-menu.js");
      await page.waitForFunction(
        () => document.querySelector(".spotlight-result .result-name")?.textContent === "old-menu.js",
      );
      await page.keyboard.press("Enter");
      await page.waitForSelector(".open-error");
      assert.equal((await page.locator(".open-error h2").textContent()).trim(), "Could not open old-menu.js");
      assert.match(await page.locator(".open-error-message").textContent(), /^encoding error: /);
      assert.match(await page.locator(".open-error-advice").textContent(), /not UTF-8/);
      // The path reads from the home folder, as a desktop writes it.
      assert.equal((await page.locator(".open-error-path").textContent()).trim(), "~/workspace/legacy/old-menu.js");
      const openAs = page.locator(".open-as");
      await openAs.waitFor();
      assert.match((await openAs.textContent()).trim(), /^Open as (ISO-8859-1|windows-1252)$/);
      await app.screenshot("reading-error-view");
      await openAs.click();
      await page.waitForSelector(".open-error", { state: "detached" });
      await titleIs(page, "old-menu");
      await page.waitForSelector(".code-line >> text=crème brûlée");
      // The file on disk is as it was.
      const { readFileSync } = await import("node:fs");
      assert.deepEqual(readFileSync(`${app.workspace}/legacy/old-menu.js`), LATIN1_JS);
    });

    app.assertNoProblems(["Failed to load resource"]);
  });
});

test("a restart reopens the last document at its place", { timeout: 600000 }, async () => {
  const first = await startWeb({ name: "reading-restart", files: FILES });
  let home;
  try {
    const page = await first.open();
    await page.waitForFunction(() => document.querySelectorAll(".tree-row").length >= 2);
    await openBySearch(page, "long-read.md");
    await page.waitForSelector(".markdown-content h2");
    await page.locator('.content-sheet:not([aria-busy="true"])').waitFor();
    await page.evaluate(() => {
      const s = document.querySelector(".content-sheet");
      s.scrollTop = s.scrollHeight / 2;
    });
    // The position reaches the sidecar half a second after the last scroll.
    const sidecar = () => first.cmd("get_sidecar", { path: `${first.workspace}/guide/long-read.md` });
    const until = Date.now() + 20000;
    while (!(sidecar()?.view?.scroll_position > 0.3)) {
      assert.ok(Date.now() < until, "the reading position was not stored");
      await new Promise((r) => setTimeout(r, 200));
    }
    home = first.home;
  } finally {
    await first.close({ keepHome: true });
  }
  const again = await startWeb({ home });
  try {
    const page = await again.open().catch(async (e) => {
      await again.screenshot("failure-reading-restart");
      console.error(again.problems, again.stderr);
      throw e;
    });
    await titleIs(page, "long-read");
    await page.waitForFunction(() => {
      const s = document.querySelector(".content-sheet");
      return s.scrollTop / s.scrollHeight > 0.3;
    });
    again.assertNoProblems(["Failed to load resource"]);
  } finally {
    await again.close();
  }
});
