// The main layout where it meets the reader's pointer and small windows, in quiren-web: the edge
// tabs leave the sheet's content and the resizers their clicks, a small window puts its sidebars
// away and floats them on demand over a sheet that keeps a readable width, the big title is
// never cut by the rising sheet, popovers are drawn whole above everything with their glass
// blurred, and tree cards show long names whole enough to tell apart.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { FILES, expandWorkspace, openDocument, settled } from "./views.mjs";
import { withWeb } from "./web-harness.mjs";

const LONG = "quarterly-planning-notes-for-the-reading-group-2024-03-final.md";
const LONG_MD = "# Notes\n\n" + Array.from({ length: 80 }, (_, i) => `Paragraph ${i}. ${"Words to read. ".repeat(10)}`).join("\n\n");
const files = { ...FILES, [LONG]: LONG_MD };
const csv = { name: "csv", file: "table.csv", ready: ".csv-table td" };
const box = (page, selector) => page.locator(selector).first().boundingBox();
const layoutOf = (app) => app.cmd("get_settings").layout;

describe("layout", () => {
  it("edge tabs leave the first table column and the resizers their clicks", async () => {
    await withWeb({ files, name: "layout-edges", viewport: { width: 1400, height: 900 } }, async (app) => {
      const page = await app.open();
      await openDocument(app, csv);
      await settled(page);
      const sheet = await box(page, ".content-sheet");
      // Every first-column cell, pressed 8 px inside the sheet's edge: the cell gets the click.
      const cells = await page.locator(".csv-table tbody td:first-child").all();
      assert.ok(cells.length >= 3);
      for (const cell of cells) {
        const b = await cell.boundingBox();
        const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest("td, th, .edge-zone")?.className ?? "", [sheet.x + 8, b.y + b.height / 2]);
        assert.ok(!hit.includes("edge-zone"), `the edge tab lies over a first-column cell at y ${b.y}`);
        await page.mouse.click(sheet.x + 8, b.y + b.height / 2);
      }
      await settled(page);
      assert.equal(layoutOf(app).left_sidebar_visible, true, "a click in the first column hid the sidebar");
      assert.equal(await page.locator(".left-sidebar").count(), 1);

      // The resizer owns its whole 6-px strip from the top of the window to the bottom.
      const resizer = await box(page, ".sidebar-resizer.left");
      // (Between the window drag strip, the top 42 px, and the bottom bar, the last 36.)
      for (let y = 50; y < 860; y += 20) {
        for (const dx of [0.5, 3, 5]) {
          const cls = await page.evaluate(([x, yy]) => document.elementFromPoint(x, yy)?.className ?? "", [resizer.x + dx, y]);
          assert.match(String(cls), /sidebar-resizer/, `at (${resizer.x + dx}, ${y}) the pointer meets ${cls}`);
        }
      }
      // The tab itself still opens and closes the sidebar.
      await page.click('button[title="Close left sidebar"]');
      await page.locator(".left-sidebar").waitFor({ state: "detached" });
      await page.click('button[title="Open left sidebar"]');
      await page.locator(".left-sidebar").waitFor();
      app.assertNoProblems();
    });
  });

  it("a small window puts the sidebars away for a sheet of at least 600 px, floats them on demand", async () => {
    await withWeb({ files, name: "layout-small", viewport: { width: 900, height: 650 } }, async (app) => {
      const page = await app.open();
      // Starting this narrow puts both open sidebars away (the settings keep them open).
      await page.locator(".left-sidebar").waitFor({ state: "detached" });
      await page.locator(".right-sidebar").waitFor({ state: "detached" });
      assert.equal(layoutOf(app).left_sidebar_visible, true);
      assert.equal((await box(page, ".content-sheet")).width, 900 - 50 - 50);
      // The edge tab brings the left one back; alone it leaves the sheet 610 px, so it docks.
      await openDocument(app, csv);
      await settled(page);
      const sheet = await box(page, ".content-sheet");
      assert.equal(sheet.width, 900 - 240 - 50, `sheet ${sheet.width} px wide at 900 px`);
      // With the right one as well both float over the full sheet; a click beside them puts them away.
      await page.click('button[title="Open right sidebar"]');
      await page.locator(".right-sidebar").waitFor();
      await settled(page);
      const left = await box(page, ".left-sidebar");
      assert.ok(left && left.x === 0 && left.width === 240, `left sidebar at ${JSON.stringify(left)}`);
      const full = await box(page, ".content-sheet");
      assert.equal(full.width, 900 - 50 - 50, "floating sidebars leave the whole width to the sheet");
      await page.mouse.click(full.x + full.width / 2, full.y + 200);
      await page.locator(".left-sidebar").waitFor({ state: "detached" });
      await page.locator(".right-sidebar").waitFor({ state: "detached" });
      assert.equal((await box(page, ".content-sheet")).width, full.width, "the sheet did not move");
      for (let i = 0; layoutOf(app).right_sidebar_visible && i < 50; i++) await page.waitForTimeout(100);
      assert.equal(layoutOf(app).right_sidebar_visible, false, "closed for good");
      // Wide, an open sidebar docks; a window narrowed past the measure puts it away, and one
      // widened again brings it back.
      await page.setViewportSize({ width: 1400, height: 650 });
      await page.click('button[title="Open right sidebar"]');
      await page.locator(".right-sidebar").waitFor();
      await page.setViewportSize({ width: 700, height: 650 });
      await page.locator(".right-sidebar").waitFor({ state: "detached" });
      await page.setViewportSize({ width: 1400, height: 650 });
      await page.locator(".right-sidebar").waitFor();
      await page.setViewportSize({ width: 900, height: 650 });
      await page.locator(".right-sidebar").waitFor({ state: "detached" });
      await settled(page);
      // The edge tab opens the left one again; alone it leaves the sheet 610 px, so it docks.
      await page.click('button[title="Open left sidebar"]');
      await page.locator(".left-sidebar").waitFor();
      await settled(page);
      assert.equal((await box(page, ".content-sheet")).width, 900 - 240 - 50);
      // A file card in the sidebar is reachable and opens its document.
      await page.locator(`.file-card[title="${join(app.workspace, "data.json")}"]`).click();
      await page.locator(".json-viewer").waitFor();
      await page.keyboard.press("Control+Backslash");
      await page.locator(".left-sidebar").waitFor({ state: "detached" });
      await page.keyboard.press("Control+Backslash");
      await page.locator(".left-sidebar").waitFor();
      app.assertNoProblems();
    });
  });

  it("the big title is never cut by the rising sheet", async () => {
    await withWeb({ files, name: "layout-title", viewport: { width: 1400, height: 900 } }, async (app) => {
      const page = await app.open();
      await openDocument(app, { file: LONG, ready: ".markdown-content p" });
      // The stored position is put back first; scrolling before that would be undone.
      await page.locator('.content-sheet:not([aria-busy="true"])').waitFor();
      for (let s = 0; s <= 64; s += 4) {
        await page.evaluate((y) => (document.querySelector(".content-sheet").scrollTop = y), s);
        await page.waitForFunction(() => new Promise((r) => requestAnimationFrame(() => r(true))));
        const { title, sheetTop, opacity } = await page.evaluate(() => ({
          title: document.querySelector(".title-text").getBoundingClientRect(),
          sheetTop: document.querySelector(".content-sheet").getBoundingClientRect().top,
          opacity: Number(getComputedStyle(document.querySelector(".title-area")).opacity),
        }));
        if (opacity > 0) assert.ok(title.bottom <= sheetTop + 0.5, `at ${s} px the title ends at ${title.bottom}, the sheet starts at ${sheetTop}`);
        assert.ok(title.top >= 0, `at ${s} px the title rises above the window (${title.top})`);
      }
      app.assertNoProblems();
    });
  });

  it("the add-source menu is drawn whole above the sidebar, with its glass blurred", async () => {
    await withWeb({ files, name: "layout-popover", viewport: { width: 1400, height: 900 } }, async (app) => {
      const page = await app.open();
      await page.locator(".add-source-button").click();
      const menu = page.locator(".source-popover");
      await menu.waitFor();
      await settled(page);
      const b = await menu.boundingBox();
      // Every point of the menu, corners included, is the menu's own: nothing clips or covers it.
      for (const [x, y] of [[b.x + 10, b.y + 10], [b.x + b.width - 10, b.y + 10], [b.x + 10, b.y + b.height - 10], [b.x + b.width - 10, b.y + b.height - 10], [b.x + b.width / 2, b.y + b.height / 2]]) {
        const inside = await page.evaluate(([px, py]) => !!document.elementFromPoint(px, py)?.closest(".source-popover"), [x, y]);
        assert.ok(inside, `(${x}, ${y}) of the menu is covered`);
      }
      const clipped = await page.evaluate(() => {
        const el = document.querySelector(".source-popover");
        for (let e = el.parentElement; e; e = e.parentElement) {
          const s = getComputedStyle(e);
          if (s.maskImage !== "none" || s.webkitMaskImage !== "none" || s.overflow === "hidden") return e.className;
        }
        return null;
      });
      // html and body hide their overflow (the page never scrolls), nothing between them and the menu does.
      assert.ok(clipped === null || clipped === "", `an ancestor may clip the menu: ${clipped}`);
      assert.notEqual(await menu.evaluate((el) => getComputedStyle(el).backdropFilter), "none");
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
      assert.equal(await page.locator(".popover-layer").count(), 0, "the lifted layer went with the menu");
      app.assertNoProblems();
    });
  });

  it("tree cards show long names on two lines, cut in the middle, with the path as tooltip", async () => {
    await withWeb({ files, name: "layout-cards", viewport: { width: 1400, height: 900 } }, async (app) => {
      const page = await app.open();
      await expandWorkspace(app);
      const card = page.locator(`.file-card[title="${join(app.workspace, LONG)}"]`);
      const name = card.locator(".name");
      const text = await name.textContent();
      assert.equal(text, "quarterly…4-03-final");
      const lines = await name.evaluate((el) => Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)));
      assert.ok(lines <= 2, `${lines} lines`);
      const cut = await name.evaluate((el) => el.scrollHeight > el.clientHeight + 1);
      assert.equal(cut, false, "the shortened name still overflows its two lines");
      assert.equal(await page.locator(`.file-card[title="${join(app.workspace, "notes.md")}"] .name`).textContent(), "notes");
      app.assertNoProblems();
    });
  });
});
