// A big JSON document in quiren-web: laid out in the back end and drawn a window at a time. The
// first lines come up, End reaches the last line of a list far taller than the engine's pixel
// limit, a closed block opens, and find reaches a line folded away far below.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startWeb } from "./web-harness.mjs";

// About 40 MB: 180 000 records under "records", some 2.5 million lines laid out.
const RECORDS = 180_000;
const NEEDLE_AT = 171_717;
function bigJson() {
  const parts = ['{"zlast": "the very end", "records": ['];
  for (let i = 0; i < RECORDS; i++) {
    const note = i === NEEDLE_AT ? "kingfisher" : `note ${i} {braces} [brackets] \\n escaped`;
    parts.push(
      (i ? "," : "") +
        JSON.stringify({
          id: i,
          name: `record-${i}`,
          tags: ["alpha", "beta", "gamma"],
          nested: { note, score: i * 0.5, ok: i % 2 === 0 },
          padding: "x".repeat(60),
        }),
    );
  }
  parts.push('], "meta": {"count": ' + RECORDS + "}}");
  return parts.join("");
}

let app;
let page;

const lineTexts = () => page.locator(".json-line").allInnerTexts();

describe("big JSON", () => {
  before(async () => {
    app = await startWeb({ files: { "big.json": bigJson() } });
    page = await app.open();
  });
  after(async () => {
    await app?.close();
  });

  it("opens with its first lines, never holding the text, and End reaches the last line", async () => {
    const root = page.locator(`.tree-row[title="${app.workspace}"]`);
    if ((await root.getAttribute("aria-expanded")) !== "true") await root.click();
    const path = join(app.workspace, "big.json");
    await page.locator(`.file-card[title="${path}"]`).click();
    await page.locator(".json-scroller .json-line", { hasText: "meta" }).first().waitFor({ timeout: 60000 });
    const first = await lineTexts();
    // Sorted keys: meta, records, zlast; every block open (the default mode).
    assert.match(first[0], /\{/);
    assert.match(first[1], /meta/);
    assert.ok(first.some((t) => /records.*\[.*180000/.test(t)), first.join("\n"));
    assert.ok(first.some((t) => /▾\s*0\s*:\s*\{/.test(t)), first.join("\n"));
    // The list is taller than the engine allows: it is scaled, not laid out at full height.
    const height = await page.locator(".json-scroller .json-lines").evaluate((el) => el.offsetHeight);
    assert.ok(height <= 2_000_000, `rows area ${height}px`);
    await app.screenshot("json-window-top");

    await page.locator(".json-scroller").focus();
    await page.keyboard.press("End");
    await page.locator(".json-line", { hasText: "the very end" }).waitFor({ timeout: 30000 });
    // The lines come a block at a time: the last screen may straddle two blocks.
    await page.locator(".json-line", { hasText: /"x{60}"/ }).last().waitFor({ timeout: 30000 });
    const last = await lineTexts();
    assert.match(last.at(-1), /^\s*\}\s*$/);
    assert.ok(last.some((t) => /"x{60}"/.test(t)), last.slice(-6).join("\n")); // record 179999's padding
    await app.screenshot("json-window-end");
  });

  it("closes all blocks below the outer levels, and opens one", async () => {
    await page.locator(".json-mode", { hasText: "Collapse All" }).click();
    await page.locator(".json-mode", { hasText: "Expand All" }).waitFor();
    await page.locator(".json-scroller").focus();
    await page.keyboard.press("End");
    const summary = page.locator(".json-line", { hasText: /179998\s*:\s*\{/ }).locator(".json-summary");
    await summary.click();
    await page.locator(".json-line", { hasText: '"record-179998"' }).waitFor();
    assert.equal(await summary.getAttribute("aria-expanded"), "true");
  });

  it("finds text folded away far below and brings it into view", async () => {
    await page.locator(".json-scroller").focus();
    await page.keyboard.press("Home");
    await page.locator(".json-line", { hasText: "meta" }).first().waitFor();
    await page.keyboard.press("Control+KeyF");
    await page.locator(".find-input").fill("kingfisher");
    await page.waitForFunction(() => document.querySelector(".find-count")?.textContent?.trim() === "1 of 1", null, {
      timeout: 60000,
    });
    const hit = page.locator(".json-line", { hasText: "kingfisher" });
    await hit.waitFor({ timeout: 30000 });
    assert.match(await hit.innerText(), /note.*"kingfisher"/);
    // The blocks around it were opened: its record's summary shows open.
    const record = page.locator(".json-line", { hasText: new RegExp(`${NEEDLE_AT}\\s*:\\s*\\{`) }).locator(".json-summary");
    assert.equal(await record.getAttribute("aria-expanded"), "true");
    await app.screenshot("json-window-find");
    await page.keyboard.press("Escape");
  });

  it("jumps to a typed path and copies it", async () => {
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.origin });
    await page.locator('input[aria-label="Path"]').fill("$.records[90000].nested.score");
    await page.locator('input[aria-label="Path"]').press("Enter");
    const selected = page.locator(".json-line.selected");
    await selected.waitFor({ timeout: 30000 });
    assert.match(await selected.innerText(), /score\s*:\s*45000/);
    await page.locator(".json-pathbar button", { hasText: "Copy Path" }).click();
    await page.locator(".json-note", { hasText: "Path copied" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "$.records[90000].nested.score");
  });
});
