// A Markdown document the library lays out in super-linear time (one long paragraph mixing links
// with emphasis and strikethrough) must not hold the reader: another document opened meanwhile
// appears at once and stays, and the slow one, once its time budget is spent, shows as plain
// text with a note saying why.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startWeb } from "./web-harness.mjs";

let slow = "";
while (slow.length < 300_000) slow += "[a](b) *c ~~d [e](f) **g ";

let app;
let page;

before(async () => {
  app = await startWeb({
    files: {
      "slow.md": slow + "\n",
      "other.md": "# Other document\n\nQuick to read.\n",
    },
  });
  page = await app.open();
});

after(async () => {
  await app?.close();
});

describe("pathological Markdown", () => {
  it("never keeps another document waiting, and falls back to plain text with a note", async () => {
    const root = page.locator(`.tree-row[title="${app.workspace}"]`);
    if ((await root.getAttribute("aria-expanded")) !== "true")
      await root.click();
    await page
      .locator(`.file-card[title="${join(app.workspace, "slow.md")}"]`)
      .click();
    const start = Date.now();
    await page
      .locator(`.file-card[title="${join(app.workspace, "other.md")}"]`)
      .click();
    const heading = page.locator(".markdown-content h1", {
      hasText: "Other document",
    });
    await heading.waitFor({ state: "attached", timeout: 1000 });
    assert.ok(
      Date.now() - start < 1000,
      `the other document took ${Date.now() - start} ms`,
    );

    // The slow opening's answer, when it comes, does not take the sheet back.
    await page.waitForTimeout(4000);
    assert.equal(await heading.count(), 1);
    assert.equal(await page.locator(".plaintext-viewer").count(), 0);

    // Opened on its own, the slow document arrives as plain text once the render has spent its
    // budget of processor time (longer in wall time on a busy machine), and says why.
    await page
      .locator(`.file-card[title="${join(app.workspace, "slow.md")}"]`)
      .click();
    const text = page.locator(".plaintext-viewer pre").first();
    await text.waitFor({ state: "attached", timeout: 30_000 });
    assert.match(await text.textContent(), /^\[a\]\(b\) \*c ~~d/);
    await page
      .locator(".toast", { hasText: "Shown as plain text" })
      .waitFor({ timeout: 2000 });
  });
});
