// The CSV table over a whole file in quiren-web: a million-row file scrolls to its last row,
// the header stays in view, a dragged column width survives reopening, the filter row narrows
// the table over the whole file, and cells and rows can be copied.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createWriteStream } from "node:fs";
import { join } from "node:path";
import { once } from "node:events";
import { startWeb } from "./web-harness.mjs";

const ROWS = 1_000_000;

async function writeBigCsv(file) {
  const out = createWriteStream(file);
  out.write("id,name,amount\n");
  let chunk = "";
  for (let i = 0; i < ROWS; i++) {
    chunk += `${i},"name ${i}",${(i * 37) % 1000}\n`;
    if (chunk.length > 1 << 20) {
      if (!out.write(chunk)) await once(out, "drain");
      chunk = "";
    }
  }
  out.end(chunk);
  await once(out, "finish");
}

let app;
let page;
let big;

async function clickFile(path) {
  const root = page.locator(`.tree-row[title="${app.workspace}"]`);
  if ((await root.getAttribute("aria-expanded")) !== "true") await root.click();
  await page.locator(`.file-card[title="${path}"]`).click();
}

async function openDoc(path) {
  await clickFile(path);
  await page.locator(`.file-card.current[title="${path}"]`).waitFor();
  await page.locator(".csv-table tbody tr.csv-row").first().waitFor();
  // The index is ready when the real count shows.
  await page.locator(".csv-status", { hasText: `${ROWS.toLocaleString("en-US")} rows` }).waitFor({ timeout: 120000 });
  // The view state (column widths, sort) comes with the sidecar, which may answer after the
  // index now that the index is quick: the sheet is busy until it is in.
  await page.waitForFunction(() => document.querySelector(".content-sheet")?.getAttribute("aria-busy") !== "true");
}

describe("CSV table over the whole file", () => {
  before(async () => {
    app = await startWeb({ files: { "small.csv": "x\n1\n" } });
    big = join(app.workspace, "big.csv");
    await writeBigCsv(big);
    page = await app.open();
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.origin });
  });
  after(async () => {
    await app?.close();
  });

  it("reaches the last row with End and keeps the header in view", async () => {
    await openDoc(big);
    const scroller = page.locator(".csv-viewer");
    await scroller.click({ position: { x: 50, y: 120 } });
    await page.keyboard.press("End");
    const last = page.locator(`.csv-table tbody tr.csv-row td[title="${ROWS - 1}"]`);
    await last.waitFor({ timeout: 30000 });
    assert.ok(await last.isVisible());
    const head = await page.locator(".csv-table thead").boundingBox();
    const box = await scroller.boundingBox();
    assert.ok(head && box && Math.abs(head.y - box.y) < 2, `header at ${head?.y}, table at ${box?.y}`);
    assert.ok(await page.locator(".csv-table th", { hasText: "amount" }).isVisible());
    // Only rows near the viewport exist as elements.
    assert.ok((await page.locator(".csv-table tbody tr.csv-row").count()) < 200);

    // A million rows are more than the engine can lay out at their full height: the table is
    // scaled, yet the wheel still moves it by rows, not by thousands of them.
    await page.keyboard.press("Home");
    await page.locator('.csv-table tbody tr.csv-row[data-find-unit="0"]').waitFor();
    const topRow = () =>
      page.evaluate(() => {
        const head = document.querySelector(".csv-table thead").getBoundingClientRect().bottom;
        const row = [...document.querySelectorAll(".csv-table tbody tr.csv-row")].find(
          (r) => r.getBoundingClientRect().bottom > head + 1,
        );
        return Number(row.dataset.findUnit);
      });
    assert.equal(await topRow(), 0);
    await page.mouse.move(box.x + 100, box.y + 300);
    await page.mouse.wheel(0, 310);
    const deadline = Date.now() + 5000;
    let moved = await topRow();
    while (moved === 0 && Date.now() < deadline) moved = await topRow();
    assert.ok(moved >= 5 && moved <= 15, `one wheel step moved the table to row ${moved}`);
  });

  it("filters over the whole file", async () => {
    await page.locator('input[aria-label="Filter name"]').fill("name 99999");
    await page.locator(".csv-status", { hasText: `11 of ${ROWS.toLocaleString("en-US")} rows` }).waitFor({ timeout: 60000 });
    await page.locator('input[aria-label="Filter amount"]').fill(">=500");
    await page.locator(".csv-status", { hasText: /^\s*\d+ of / }).waitFor();
    const cells = await page.locator(".csv-table tbody tr.csv-row td:nth-child(3)").allTextContents();
    assert.ok(cells.length > 0 && cells.every((t) => Number(t) >= 500), cells.join(","));
    await page.locator('input[aria-label="Filter amount"]').fill("");
    await page.locator('input[aria-label="Filter name"]').fill("");
    await page.locator(".csv-status", { hasText: /^\s*1,000,000 rows/ }).waitFor({ timeout: 60000 });
  });

  it("copies a cell and a row", async () => {
    await page.locator(".csv-viewer").evaluate((el) => (el.scrollTop = 0));
    const cell = page.locator('.csv-table tbody tr.csv-row[data-find-unit="2"] td[data-col="1"]');
    await cell.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Copy cell" }).click();
    await page.locator(".csv-notice", { hasText: "Copied cell" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "name 2");
    await cell.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Copy row" }).click();
    await page.locator(".csv-notice", { hasText: "Copied row" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "2,name 2,74");
  });

  it("keeps a dragged column width after reopening", async () => {
    const handle = page.locator(".csv-table th .csv-resize").nth(1);
    const box = await handle.boundingBox();
    const before = await page.locator(".csv-table col").nth(1).evaluate((c) => c.getBoundingClientRect().width);
    await page.mouse.move(box.x + 3, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 83, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    const widths = () => app.cmd("get_sidecar", { path: big })?.view?.column_widths;
    const deadline = Date.now() + 20000;
    while (!widths() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    const kept = widths();
    assert.ok(kept && Math.abs(kept[1] - (before + 80)) <= 2, `kept ${JSON.stringify(kept)} from ${before}`);

    await clickFile(join(app.workspace, "small.csv"));
    await page.locator(".csv-table th", { hasText: "x" }).first().waitFor();
    await openDoc(big);
    const after = await page.locator(".csv-table col").nth(1).evaluate((c) => c.getBoundingClientRect().width);
    assert.ok(Math.abs(after - kept[1]) <= 1, `width ${after} after reopening, kept ${kept[1]}`);
    app.assertNoProblems();
  });
});
