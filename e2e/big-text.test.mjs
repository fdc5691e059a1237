// A text far larger than open_file sends whole, in quiren-web: the first lines show from the
// head that open_file sends, End reaches the file's last line through the windowed lines, and
// find reaches a line the page has never held.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createWriteStream } from "node:fs";
import { join } from "node:path";
import { once } from "node:events";
import { startWeb } from "./web-harness.mjs";

const LINES = 2_100_000;
const FAR = 1_987_654; // the only line holding the needle

const lineText = (i) =>
  i === FAR ? `${i} needle-far is here` : `${i} INFO worker ${i % 17} handled request in ${i % 997} ms`;

async function writeBigLog(file) {
  const out = createWriteStream(file);
  let chunk = "";
  for (let i = 0; i < LINES; i++) {
    chunk += lineText(i) + (i % 3 === 0 ? "\r\n" : "\n");
    if (chunk.length > 1 << 20) {
      if (!out.write(chunk)) await once(out, "drain");
      chunk = "";
    }
  }
  out.end(chunk);
  await once(out, "finish");
}

function currentMatch() {
  const h = CSS.highlights?.get("find-current");
  const range = h ? [...h][0] : null;
  if (!range) return null;
  const r = range.getBoundingClientRect();
  const s = document.querySelector(".content-sheet").getBoundingClientRect();
  return { text: range.toString(), visible: r.height > 0 && r.top >= s.top && r.bottom <= s.bottom };
}

const lineShown = (k) => `.plaintext-viewer .text-line[data-find-unit="${k}"]`;

let app;
let page;
let big;

describe("a text of millions of lines, read in windows", () => {
  before(async () => {
    app = await startWeb({ files: { "small.txt": "small\n" } });
    big = join(app.workspace, "big.log");
    await writeBigLog(big);
    await app.context.addInitScript(`window.currentMatch = ${currentMatch.toString()};`);
    page = await app.open();
  });
  after(async () => {
    await app?.close();
  });

  it("draws the first lines, reaches the last with End and finds a far line", async () => {
    const root = page.locator(`.tree-row[title="${app.workspace}"]`);
    if ((await root.getAttribute("aria-expanded")) !== "true") await root.click();
    await page.locator(`.file-card[title="${big}"]`).click();
    await page.locator(lineShown(0)).waitFor();
    assert.equal(await page.locator(lineShown(0)).textContent(), lineText(0));
    assert.equal(await page.locator(lineShown(3)).textContent(), lineText(3)); // after a CRLF
    // Only lines near the viewport are elements, and the Monospace toggle is still there.
    assert.ok((await page.locator(".plaintext-viewer .text-line").count()) < 300);
    assert.ok(await page.locator(".plaintext-viewer .text-face", { hasText: "Monospace" }).isVisible());
    await app.screenshot("big-text-top");

    await page.locator(".content-sheet").focus();
    await page.keyboard.press("End");
    const last = page.locator(lineShown(LINES - 1));
    await last.waitFor({ timeout: 60000 });
    await page.waitForFunction(
      ([sel, text]) => document.querySelector(sel)?.textContent === text,
      [lineShown(LINES - 1), lineText(LINES - 1)],
      { timeout: 60000 },
    );
    // The last line comes to rest in sight, above the sheet's footer.
    const lastBox = await last.boundingBox();
    const footer = await page.locator(".sheet-footer").boundingBox();
    assert.ok(lastBox && footer && lastBox.y + lastBox.height <= footer.y + 1, `last line at ${lastBox?.y}, footer at ${footer?.y}`);
    await app.screenshot("big-text-end");

    // PageUp from the end moves by a screen, not by thousands of lines.
    await page.keyboard.press("PageUp");
    await page.locator(lineShown(LINES - 20)).waitFor();

    await page.keyboard.press("Home");
    await page.locator(lineShown(0)).waitFor();
    await page.keyboard.press("Control+KeyF");
    await page.locator(".find-input").fill("NEEDLE-FAR");
    await page.locator(".find-count", { hasText: "1 of 1" }).waitFor({ timeout: 60000 });
    await page.waitForFunction(() => currentMatch()?.visible === true, null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => currentMatch().text), "needle-far");
    assert.equal(await page.locator(lineShown(FAR)).textContent(), lineText(FAR));
    await app.screenshot("big-text-find");

    // The reading position survives going to another document and back.
    await page.keyboard.press("Escape");
    const firstShown = () =>
      page.evaluate(() => {
        const top = document.querySelector(".content-sheet").getBoundingClientRect().top;
        const line = [...document.querySelectorAll(".plaintext-viewer .text-line")].find(
          (el) => el.getBoundingClientRect().bottom > top + 1,
        );
        return Number(line?.dataset.findUnit ?? -1);
      });
    const before = await firstShown();
    assert.ok(before > FAR - 100 && before < FAR, `first line shown ${before}`);
    await page.waitForTimeout(800); // the position is written a moment after the last scroll
    await page.locator(`.file-card[title="${join(app.workspace, "small.txt")}"]`).click();
    await page.locator(".plaintext-viewer pre", { hasText: "small" }).waitFor();
    await page.locator(`.file-card[title="${big}"]`).click();
    await page.locator(lineShown(before)).waitFor({ timeout: 60000 });
    await page.waitForFunction((b) => {
      const top = document.querySelector(".content-sheet").getBoundingClientRect().top;
      const line = [...document.querySelectorAll(".plaintext-viewer .text-line")].find(
        (el) => el.getBoundingClientRect().bottom > top + 1,
      );
      return Math.abs(Number(line?.dataset.findUnit ?? -1) - b) <= 3;
    }, before, { timeout: 30000 });
    app.assertNoProblems();
  });
});
