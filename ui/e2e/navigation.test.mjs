// Shortcuts, the context panel and the reading rail in the built page (built-in sample).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launch, openPage, saved, startStaticServer, storedSettings, writes } from "./harness.mjs";

let server;
let browser;
before(async () => {
  server = await startStaticServer();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

const visible = (page, selector) => page.locator(selector).count().then((n) => n > 0);

describe("shortcuts", () => {
  it("toggle sidebars, change the size within bounds, cycle the theme and focus the search", async () => {
    const { page, context } = await openPage(browser, server.url, storedSettings({ appearance: { font_size: 31 } }));
    await page.keyboard.press("Control+Backslash");
    assert.equal((await saved(page)).layout.left_sidebar_visible, false);
    await page.keyboard.press("Control+Shift+Backslash");
    assert.equal((await saved(page)).layout.right_sidebar_visible, false);
    assert.equal(await visible(page, ".rail-overlay"), true);
    assert.equal(await visible(page, ".sidebar-header"), false);
    await page.keyboard.press("Control+Equal");
    await page.keyboard.press("Control+Equal");
    assert.equal((await saved(page)).appearance.font_size, 32);
    await page.keyboard.press("Control+Shift+KeyT");
    assert.equal((await saved(page)).appearance.theme, "ember");
    const before = await writes(page);
    await page.keyboard.press("Control+KeyT");
    assert.equal(await writes(page), before);
    await page.keyboard.press("Control+KeyK");
    assert.equal(await page.evaluate(() => document.activeElement?.className.includes("spotlight-input")), true);
    await context.close();
  });
});

describe("context panel", () => {
  it("lists the headings, selects one, flips the card and opens the export menu from Share", async () => {
    const { page, context } = await openPage(browser, server.url);
    const labels = await page.locator(".sidebar-item").allTextContents();
    assert.ok(labels.length > 0 && labels.length <= 8);
    assert.equal(await visible(page, ".sidebar-search"), false); // eight items or fewer: no filter
    await page.locator(".sidebar-item").nth(2).click();
    await page.waitForTimeout(800);
    assert.ok((await page.locator(".content-sheet").evaluate((s) => s.scrollTop)) > 0);
    await page.click(".card-flip-container");
    assert.equal(await visible(page, ".card-flip-container.flipped"), true);
    assert.match(await page.locator(".card-back-content").innerText(), /Tap to flip back/);
    await page.click(".share-button");
    assert.equal(await visible(page, ".card-flip-container.flipped"), true); // the card did not flip back
    assert.equal(await visible(page, ".share-button.open"), true);
    await page.keyboard.press("Escape");
    assert.equal(await visible(page, ".share-button.open"), false);
    await context.close();
  });

  it("stores the footer height once after a drag, clamped at 350; a 3 px nudge stores nothing", async () => {
    const { page, context } = await openPage(browser, server.url);
    const handle = await page.locator(".footer-handle").boundingBox();
    const x = handle.x + handle.width / 2;
    const y = handle.y + 4;
    const before = await writes(page);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 3);
    await page.mouse.up();
    assert.equal(await writes(page), before);
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let step = 1; step <= 10; step++) await page.mouse.move(x, y - step * 50);
    assert.equal(await writes(page), before); // nothing while dragging
    await page.mouse.up();
    assert.equal(await writes(page), before + 1);
    assert.equal((await saved(page)).layout.sidebar_footer_height, 350);
    assert.equal(Math.round((await page.locator(".sidebar-footer").boundingBox()).height), 350);
    await context.close();
  });
});

describe("reading rail", () => {
  it("jumps on a press, follows a drag, and shows bubbles around the pointer", async () => {
    const { page, context } = await openPage(browser, server.url, storedSettings({ layout: { right_sidebar_visible: false } }));
    const sheet = page.locator(".content-sheet");
    await sheet.evaluate((s) => s.scrollBy(0, 1));
    await page.waitForSelector(".rail-handle");
    const track = await page.locator(".rail-track").boundingBox();
    const x = track.x + track.width - 24;
    await page.mouse.move(x, track.y + track.height - 2);
    await page.mouse.down();
    await page.mouse.up();
    await page.waitForFunction(() => {
      const s = document.querySelector(".content-sheet");
      return s.scrollTop >= s.scrollHeight - s.clientHeight - 2;
    });
    const handle = await page.locator(".rail-handle").boundingBox();
    await page.mouse.move(x, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(x, track.y - 200, { steps: 4 });
    assert.equal(await sheet.evaluate((s) => s.scrollTop), 0); // immediate, not smooth
    await page.mouse.up();
    await page.mouse.move(x, track.y + track.height / 2);
    await page.waitForTimeout(400);
    const bubbles = await page.locator(".rail-item.visible").count();
    assert.ok(bubbles >= 1);
    assert.ok((await page.locator(".rail-overlay").boundingBox()).width > 200);
    assert.ok((await page.locator(".rail-item").first().getAttribute("aria-label")).length > 0);
    await context.close();
  });
});
