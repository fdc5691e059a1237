// The page's frame against the real back end (quiren-web in headless Chromium, throwaway HOME):
// first start-up with the welcome document, the layout's resizers, edge zones and settings
// drawer, theme switching, the sidecar written after a scroll, and custom themes that outlive a
// restart. Screenshots of the main layout in each built-in theme go to $QUIREN_E2E_OUT.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { FOLDER_NAME } from "./identity.mjs";
import { startWeb, withWeb } from "./web-harness.mjs";

const WELCOME_DIR = (home) => join(home, "Documents", "Zurazuv");
const WELCOME = (home) => join(WELCOME_DIR(home), "Welcome to Quiren.md");

const FILES = {
  "notes/long.md": "# A long read\n\n" + Array.from({ length: 120 }, (_, i) => `Paragraph ${i + 1}. ${"Words to read. ".repeat(12)}`).join("\n\n") + "\n",
  "notes/todo.txt": "milk\neggs\n",
  "data/table.csv": "name,count\na,1\nb,2\n",
};

const box = (page, selector) => page.locator(selector).first().boundingBox();
const sheetBox = (page) => box(page, ".content-sheet");

// Waits until nothing on the page is transitioning: the theme cross-fade, the drawer's slide,
// the sidebars' edges. getAnimations() brings styles up to date before it answers.
async function settled(page) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"), null, { polling: 100 });
}

// Counts the page's calls of each command from the moment it is installed.
async function countCommands(page) {
  const counts = new Map();
  page.on("request", (r) => {
    const m = r.url().match(/\/api\/invoke\/(\w+)$/);
    if (m) counts.set(m[1], (counts.get(m[1]) ?? 0) + 1);
  });
  return (name) => counts.get(name) ?? 0;
}

const updateSettingsDone = (page) => page.waitForResponse((r) => r.url().endsWith("/api/invoke/update_settings"));

describe("first start-up", () => {
  it("shows the welcome document, adds its folder to the workspace once, and keeps it across a restart", async () => {
    const first = await startWeb({ onboarded: false, name: "first-start" });
    let home = first.home;
    try {
      const page = await first.open();
      // Before onboarding is done the welcome document is already current and its folder stored.
      await page.waitForSelector(".onboarding");
      assert.ok(existsSync(WELCOME(home)), "the welcome document was written into Documents/Zurazuv");
      let config = first.cmd("get_settings");
      assert.equal(config.onboarded, false);
      assert.deepEqual(config.directories, [{ path: WELCOME_DIR(home), enabled_formats: null }]);

      await page.click("text=Get Started");
      await page.click("text=Continue");
      await page.click("text=Skip — I'll add later");
      await page.waitForSelector(".content-sheet");
      assert.equal((await page.textContent(".title-text")).trim(), "Welcome to Quiren");
      const crumbs = await page.locator(".breadcrumbs .crumb").allTextContents();
      assert.deepEqual(crumbs, ["Documents", "Zurazuv", "Welcome to Quiren.md"]);
      assert.match(await page.textContent(".sheet-footer .summary"), /^\d+ headings$/);
      await page.waitForSelector(".content-sheet h2"); // the welcome document is rendered
      await page.locator(`button.tree-row[title="${WELCOME_DIR(home)}"]`).waitFor();
      config = first.cmd("get_settings");
      assert.equal(config.onboarded, true);
      first.assertNoProblems();
    } finally {
      await first.close({ keepHome: true });
    }

    // A user who edited the welcome document keeps the edit; the folder is not added twice.
    appendFileSync(WELCOME(home), "\r\nA line the reader added.\r\n");
    const second = await startWeb({ home });
    try {
      const page = await second.open();
      await page.waitForSelector(".content-sheet");
      assert.equal((await page.textContent(".title-text")).trim(), "Welcome to Quiren");
      await page.waitForSelector(".content-sheet >> text=A line the reader added.");
      assert.deepEqual(second.cmd("get_settings").directories, [{ path: WELCOME_DIR(home), enabled_formats: null }]);
      second.assertNoProblems();
    } finally {
      await second.close();
    }
  });
});

describe("layout", () => {
  it("a sidebar drag is stored with exactly one update_settings; a small press stores nothing", async () => {
    await withWeb({ files: FILES, name: "resize" }, async (app) => {
      const page = await app.open();
      const calls = await countCommands(page);
      await settled(page);
      const before = calls("update_settings");
      const handle = await box(page, ".sidebar-resizer.left");
      const x = handle.x + 1; // the edge zone lies over the resizer's inner half
      const y = 400;

      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 4, y);
      await page.mouse.up();
      assert.equal(await page.locator(".content-sheet.resizing").count(), 0);

      await page.mouse.move(x, y);
      await page.mouse.down();
      for (const dx of [3, 12, 40, 60, 90]) await page.mouse.move(x + dx, y);
      assert.equal(await page.locator(".content-sheet.resizing").count(), 1);
      // Live: the sheet follows the pointer while nothing has been stored yet.
      assert.equal((await sheetBox(page)).x, 240 + 90);
      assert.equal(calls("update_settings"), before);
      const stored = updateSettingsDone(page);
      await page.mouse.up();
      await stored;
      assert.equal(app.cmd("get_settings").layout.left_sidebar_width, 330);
      await page.waitForSelector(".content-sheet.resizing", { state: "detached" });
      // Give a stray second write every chance to show up before counting.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
      assert.equal(calls("update_settings"), before + 1);
      app.assertNoProblems();
    });
  });

  it("the edge zones hide and show each sidebar and store the flag", async () => {
    await withWeb({ files: FILES, name: "edge-zones" }, async (app) => {
      const page = await app.open();
      await settled(page);
      assert.equal((await sheetBox(page)).x, 240);

      let stored = updateSettingsDone(page);
      await page.click('button[title="Close left sidebar"]');
      await stored;
      await settled(page);
      assert.equal((await sheetBox(page)).x, 50);
      assert.equal(await page.locator(".left-sidebar-base").count(), 0);
      assert.equal(app.cmd("get_settings").layout.left_sidebar_visible, false);

      stored = updateSettingsDone(page);
      await page.click('button[title="Close right sidebar"]');
      await stored;
      await settled(page);
      const sheet = await sheetBox(page);
      assert.equal(1200 - (sheet.x + sheet.width), 50);
      assert.equal(await page.locator(".rail-gutter").count(), 1);
      assert.equal(app.cmd("get_settings").layout.right_sidebar_visible, false);

      stored = updateSettingsDone(page);
      await page.click('button[title="Open left sidebar"]');
      await stored;
      await settled(page);
      assert.equal((await sheetBox(page)).x, 240);
      assert.equal(app.cmd("get_settings").layout.left_sidebar_visible, true);
      app.assertNoProblems();
    });
  });

  it("the settings drawer slides the sheet up to its peek and the peek brings it back", async () => {
    await withWeb({ files: FILES, name: "drawer" }, async (app) => {
      const page = await app.open();
      await settled(page);
      await page.click('button[title="Settings"]');
      await page.waitForSelector(".content-sheet.settings-open");
      await settled(page);
      const slid = await sheetBox(page);
      assert.ok(Math.abs(slid.y + slid.height - (100 - 36)) <= 1, `sheet bottom at ${slid.y + slid.height}`);
      assert.equal(await page.getAttribute(".settings-area", "inert"), null);
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".settings-area")).opacity), "1");
      assert.equal(await page.locator(".edge-zone").count(), 0);
      assert.equal(await page.isVisible(".title-area"), false);
      await app.screenshot("frame-settings-open");

      // Below the window drag strip, so the press lands on the row itself.
      const row = await box(page, ".settings-peek-row");
      assert.ok(row.y + row.height > 50, `peek row ends at ${row.y + row.height}`);
      await page.mouse.click(row.x + row.width / 2, row.y + row.height - 6);
      await page.waitForSelector(".content-sheet.settings-open", { state: "detached" });
      await settled(page);
      assert.equal((await sheetBox(page)).y, 98);
      assert.notEqual(await page.getAttribute(".settings-area", "inert"), null);
      assert.equal(await page.locator(".edge-zone").count(), 2);
      app.assertNoProblems();
    });
  });
});

describe("themes", () => {
  const THEMES = [
    ["midnight", "rgb(26, 26, 46)"],
    ["ember", "rgb(26, 23, 20)"],
    ["parchment", "rgb(245, 239, 230)"],
    ["daylight", "rgb(255, 255, 255)"],
  ];

  it("the quick selector restyles the sheet in every built-in theme (screenshots of each)", async () => {
    await withWeb({ files: FILES, name: "themes", config: (c) => ({ ...c, appearance: { ...c.appearance, theme: "parchment" } }) },
      async (app) => {
        const page = await app.open();
        await page.waitForSelector(".content-sheet h2");
        await page.evaluate(() => document.fonts.ready);
        const colours = () =>
          page.evaluate(() => ({
            sheet: getComputedStyle(document.querySelector(".content-sheet")).backgroundColor,
            board: getComputedStyle(document.querySelector(".base-layer")).backgroundColor,
            heading: getComputedStyle(document.querySelector(".content-sheet h2")).color,
          }));
        const seen = new Set();
        for (const [id, sheet] of THEMES) {
          await page.click('button[title="Switch theme"]');
          const stored = updateSettingsDone(page);
          await page.click(`.quick-selector button[title="${id[0].toUpperCase() + id.slice(1)}"]`);
          await stored;
          await page.keyboard.press("Escape");
          await page.waitForSelector(".quick-selector", { state: "detached" });
          await settled(page);
          const now = await colours();
          assert.equal(now.sheet, sheet, `${id} sheet`);
          assert.equal(await page.getAttribute("html", "data-theme"), id);
          assert.equal(app.cmd("get_settings").appearance.theme, id);
          seen.add(JSON.stringify(now));
          await app.screenshot(`frame-${id}`);
        }
        // Every theme gave the sheet, the board and the headings a look of their own.
        assert.equal(seen.size, THEMES.length);
        app.assertNoProblems();
      });
  });

  it("a custom theme is kept in themes.json and survives a restart; local-storage themes move over once", async () => {
    const oldTheme = { id: "old-local", name: "Old Local", mode: "light", builtin: false, colors: { "content-bg": "#fafaf0" } };
    const first = await startWeb({ files: FILES, name: "custom-themes" });
    const home = first.home;
    const themesFile = join(home, ".config", FOLDER_NAME, "themes.json");
    try {
      // What an earlier version left in the web view's storage.
      await first.context.addInitScript((t) => {
        if (!sessionStorage.getItem("seeded")) {
          sessionStorage.setItem("seeded", "1");
          localStorage.setItem("quiren2-themes", JSON.stringify([t]));
        }
      }, oldTheme);
      const page = await first.open();
      await page.waitForFunction(() => localStorage.getItem("quiren2-themes") === null);
      assert.deepEqual(JSON.parse(readFileSync(themesFile, "utf8")), [oldTheme]);

      await page.click('button[title="Settings"]');
      await page.click("text=Edit themes");
      const row = page.locator(".theme-row", { hasText: "Parchment" });
      await row.hover();
      await row.locator('button[title="Edit"]').click();
      await page.locator(".colour-row", { hasText: "Content Bg" }).locator(".colour-text").fill("#102030");
      await page.fill(".name-field", "Night Paper");
      const saved = page.waitForResponse((r) => r.url().endsWith("/api/invoke/save_custom_themes"));
      const configured = updateSettingsDone(page);
      await page.click("button.save");
      assert.equal((await (await saved).json()).ok, true);
      await configured;
      assert.equal(first.cmd("get_settings").appearance.theme, "parchment-custom");
      const stored = JSON.parse(readFileSync(themesFile, "utf8"));
      assert.deepEqual(stored.map((t) => [t.id, t.name, t.builtin]), [
        ["old-local", "Old Local", false],
        ["parchment-custom", "Night Paper", false],
      ]);
      assert.equal(stored[1].colors["content-bg"], "#102030");
      assert.equal(Object.keys(stored[1].colors).length, 20);
      first.assertNoProblems();
    } finally {
      await first.close({ keepHome: true });
    }

    // A new server on a new port: the origin's storage is gone, the file is not.
    const second = await startWeb({ home });
    try {
      const page = await second.open();
      await page.waitForSelector(".content-sheet");
      await settled(page);
      assert.equal(await page.getAttribute("html", "data-theme"), "parchment-custom");
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".content-sheet")).backgroundColor), "rgb(16, 32, 48)");
      await page.click('button[title="Switch theme"]');
      assert.equal(await page.locator('.quick-selector button[title="Night Paper"]').count(), 1);
      assert.equal(await page.locator('.quick-selector button[title="Old Local"]').count(), 1);
      second.assertNoProblems();
    } finally {
      await second.close();
    }
  });
});

describe("view state", () => {
  it("a scroll is written to the sidecar beside the document 500 ms later", async () => {
    await withWeb({ files: FILES, name: "sidecar" }, async (app) => {
      const doc = join(app.workspace, "notes", "long.md");
      const sidecar = join(app.workspace, "notes", ".quiren", "long.md.quiren.json");
      const page = await app.open();
      // Every command call is stamped in the page, on the page's own clock.
      await page.evaluate(() => {
        window.__calls = [];
        const fetch = window.fetch;
        window.fetch = (url, init) => {
          const m = String(url).match(/\/api\/invoke\/(\w+)$/);
          if (m) window.__calls.push({ name: m[1], at: performance.now(), body: init?.body ?? "" });
          return fetch(url, init);
        };
      });
      await page.click(`button.tree-row[title="${app.workspace}"]`);
      await page.click(`button.tree-row[title="${join(app.workspace, "notes")}"]`);
      const opened = page.waitForResponse((r) => r.url().endsWith("/api/invoke/get_sidecar"));
      await page.click(`button.file-card[title="${doc}"]`);
      await opened;
      // The sidecar's arrival is handled, and the position restored, within the next frames.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await page.waitForFunction(() => document.querySelector(".title-text")?.textContent.trim() === "long");
      await settled(page);
      // Scrolls made before the stored position is back are the view settling, not reading.
      await page.locator('.content-sheet:not([aria-busy="true"])').waitFor();
      assert.equal(existsSync(sidecar), false, "opening a document writes nothing beside it");

      // Two scrolls 150 ms apart: the write waits for the reader to stop, then carries where
      // they stopped.
      const marks = await page.evaluate(
        () =>
          new Promise((resolve) => {
            const sheet = document.querySelector(".content-sheet");
            const seen = [];
            const onScroll = () => {
              seen.push({ at: performance.now(), position: sheet.scrollTop / sheet.scrollHeight });
              if (seen.length === 1) setTimeout(() => (sheet.scrollTop = 2500), 150);
              else {
                sheet.removeEventListener("scroll", onScroll);
                resolve(seen);
              }
            };
            sheet.addEventListener("scroll", onScroll);
            sheet.scrollTop = 1500;
          }),
      );
      const last = marks.at(-1);
      await page.waitForFunction(
        (position) => window.__calls.some((c) => c.name === "save_sidecar" && JSON.parse(c.body).sidecar.view.scroll_position === position),
        last.position,
      );
      const saves = await page.evaluate(() => window.__calls.filter((c) => c.name === "save_sidecar"));
      const save = saves.at(-1);
      assert.equal(JSON.parse(save.body).path, doc);
      // About 500 ms: the page's timer and its clock may differ by a few milliseconds, and a
      // loaded machine only ever makes it later.
      const delay = save.at - last.at;
      assert.ok(delay >= 400 && delay < 10000, `written ${delay.toFixed(0)} ms after the last scroll`);
      // Nothing was written in between unless the machine stalled past the delay.
      assert.ok(saves.length === 1 || saves[0].at - marks[0].at >= 400, JSON.stringify(saves.map((c) => c.at - marks[0].at)));

      // The file itself, once the back end has answered.
      const deadline = Date.now() + 30000;
      const stored = () => (existsSync(sidecar) ? JSON.parse(readFileSync(sidecar, "utf8")) : null);
      while (stored()?.view.scroll_position !== last.position && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      const record = JSON.parse(readFileSync(sidecar, "utf8"));
      assert.equal(record.version, 1);
      assert.deepEqual(record.annotations, []);
      assert.ok(record.view.scroll_position > 0);
      assert.equal(record.view.scroll_position, last.position);
      assert.deepEqual(
        { ...record.view, scroll_position: 0 },
        { scroll_position: 0, collapsed_keys: [], column_widths: null, sort_column: null, sort_direction: null },
      );
      // The back end's stored-file layout: two-space indent, no final line break.
      assert.match(readFileSync(sidecar, "utf8"), /^\{\n  "version": 1,[\s\S]*\}$/);
      app.assertNoProblems();
    });
  });
});
