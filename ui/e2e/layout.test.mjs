import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import {
  box,
  cssVar,
  launch,
  openPage,
  saved,
  startStaticServer,
  storedSettings,
  writes,
} from "./harness.mjs";

let server;
let browser;

// Waits until an element's transitions have run to their end. getAnimations() brings styles up to
// date first, so a transition that a class change has only just started counts as running.
async function settled(page, selector) {
  await page.waitForFunction(
    (sel) => {
      const el = document.querySelector(sel);
      return !!el && el.getAnimations().every((a) => a.playState !== "running");
    },
    selector,
    { polling: 100 },
  );
}
before(async () => {
  server = await startStaticServer();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

describe("page without a host", () => {
  it("shows the built-in sample with its title, footer and no network requests", async () => {
    const { page, context, external } = await openPage(browser, server.url);
    assert.equal((await page.textContent(".title-text")).trim(), "Welcome to Quiren");
    assert.match(await page.textContent(".sheet-footer .summary"), /^6 headings$/);
    const crumbs = await page.locator(".breadcrumbs .crumb").allTextContents();
    assert.deepEqual(crumbs, ["preview", "Welcome to Quiren.md"]);
    assert.equal(await page.locator(".content-sheet h2#getting-started").count(), 1);
    assert.deepEqual(external, []);
    await context.close();
  });

  it("starts with onboarding when nothing is stored, and continues to the reader", async () => {
    const { page, context } = await openPage(browser, server.url, null);
    await page.click("text=Get Started");
    // The look chosen on the second step is stored at once.
    await page.click(".step.current >> text=Parchment");
    await page.click(".step.current >> text=Sans");
    assert.equal((await saved(page)).appearance.font, "sans");
    await page.click("text=Continue");
    assert.equal(
      await page.locator(".step.current button.primary:has-text('Done')").isDisabled(),
      true,
    );
    await page.click("text=Skip — I'll add later");
    await page.waitForSelector(".content-sheet");
    const stored = await saved(page);
    assert.equal(stored.onboarded, true);
    assert.equal(stored.appearance.theme, "parchment");
    assert.deepEqual(stored.directories, []);
    await context.close();
  });
});

describe("sidebars", () => {
  it("edge zones toggle each sidebar and store the flag", async () => {
    const { page, context } = await openPage(browser, server.url);
    assert.equal((await box(page, ".content-sheet")).x, 240);
    await page.click('button[title="Close left sidebar"]');
    await page.waitForFunction(
      () => document.querySelector(".content-sheet").getBoundingClientRect().x === 50,
    );
    assert.equal(await page.locator(".left-sidebar-base").count(), 0);
    assert.equal(await page.locator(".sidebar-resizer.left").count(), 0);
    assert.equal((await saved(page)).layout.left_sidebar_visible, false);
    assert.equal(await page.locator('button[title="Open left sidebar"]').count(), 1);

    await page.click('button[title="Close right sidebar"]');
    await page.waitForFunction(
      () =>
        innerWidth - document.querySelector(".content-sheet").getBoundingClientRect().right === 50,
    );
    assert.equal(await page.locator(".rail-gutter").count(), 1);
    assert.equal((await saved(page)).layout.right_sidebar_visible, false);
    await context.close();
  });

  it("a resize drag writes the settings once, at release; a small press writes nothing", async () => {
    const { page, context } = await openPage(browser, server.url);
    const y = 400;

    // The right sidebar grows as its edge moves left.
    const right = await box(page, ".sidebar-resizer.right");
    await page.mouse.move(right.x + 5, y);
    await page.mouse.down();
    await page.mouse.move(right.x + 5 - 40, y);
    await page.mouse.up();
    assert.equal((await saved(page)).layout.right_sidebar_width, 300);
    assert.equal(await writes(page), 1);

    // The edge zone lies over the resizer's inner half, so the grip is its outer half.
    const handle = await box(page, ".sidebar-resizer.left");
    const x = handle.x + 1;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y);
    await page.mouse.up();
    assert.equal(await writes(page), 1);

    await page.mouse.move(x, y);
    await page.mouse.down();
    for (const dx of [10, 30, 60, 400]) await page.mouse.move(x + dx, y);
    assert.equal(await page.locator(".content-sheet.resizing").count(), 1);
    // The drag stops where the sheet would fall under its readable width (1200 - 300 - 600),
    // so the sidebars stay docked and the resizer stays under the pointer.
    assert.equal(await page.locator(".main-layout.floating-sidebars").count(), 0);
    assert.equal(await writes(page), 1);
    await page.mouse.up();
    assert.equal(await writes(page), 2);
    assert.equal((await saved(page)).layout.left_sidebar_width, 300);
    assert.equal(await page.locator(".content-sheet.resizing").count(), 0);
    assert.equal((await box(page, ".content-sheet")).width, 600);
    await context.close();
  });

  it("the bottom bar grows when its handle is dragged up, clamped at 80", async () => {
    const { page, context } = await openPage(browser, server.url);
    const handle = await box(page, ".bottom-bar-drag-handle");
    const x = handle.x + handle.width / 2;
    const y = handle.y + 3;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 20);
    assert.equal(await cssVar(page, "--bar-height"), "56px");
    await page.mouse.move(x, y - 200);
    await page.mouse.up();
    assert.equal((await saved(page)).layout.bottom_bar_height, 80);
    assert.equal((await box(page, ".bottom-bar")).height, 80);
    await context.close();
  });
});

describe("title", () => {
  it("collapses into the small title as the sheet scrolls", async () => {
    const { page, context } = await openPage(browser, server.url);
    assert.equal((await box(page, ".content-sheet")).y, 98);
    await page.evaluate(() => (document.querySelector(".content-sheet").scrollTop = 60));
    await page.waitForFunction(
      () => document.querySelector(".content-sheet").getBoundingClientRect().y === 38,
    );
    const opacity = (sel) =>
      page.evaluate((s) => getComputedStyle(document.querySelector(s)).opacity, sel);
    await page.waitForFunction(
      () => getComputedStyle(document.querySelector(".title-area")).opacity === "0",
    );
    assert.equal(await opacity(".small-title-bar"), "1");
    await context.close();
  });
});

describe("themes and settings", () => {
  it("the quick selector switches the theme and restyles the sheet", async () => {
    const { page, context } = await openPage(browser, server.url);
    const sheetBg = () =>
      page.evaluate(
        () => getComputedStyle(document.querySelector(".content-sheet")).backgroundColor,
      );
    assert.equal(await sheetBg(), "rgb(26, 26, 46)");
    await page.click('button[title="Switch theme"]');
    await page.click('.quick-selector button[title="Daylight"]');
    await page.waitForFunction(
      () =>
        getComputedStyle(document.querySelector(".content-sheet")).backgroundColor ===
        "rgb(255, 255, 255)",
    );
    assert.equal(await page.getAttribute("html", "data-theme"), "daylight");
    assert.equal((await saved(page)).appearance.theme, "daylight");
    // The selector stays open for further choices; Escape closes it.
    assert.equal(await page.locator(".quick-selector").count(), 1);
    await page.keyboard.press("Escape");
    await page.waitForSelector(".quick-selector", { state: "detached" });
    await context.close();
  });

  it("the settings drawer slides the sheet away and the peek brings it back", async () => {
    const { page, context } = await openPage(browser, server.url);
    await page.click('button[title="Settings"]');
    await page.waitForSelector(".content-sheet.settings-open");
    // The spring overshoots on its way: only once the slide has finished does the sheet keep
    // its bottom 100 px in view above the bar, and only then is the peek where a click finds it.
    await settled(page, ".content-sheet");
    const slid = await box(page, ".content-sheet");
    assert.ok(
      Math.abs(slid.y + slid.height - (100 - 36)) <= 1,
      `sheet bottom at ${slid.y + slid.height}`,
    );
    await page.locator(".edge-zone").first().waitFor({ state: "detached" });
    assert.equal(await page.isVisible(".title-area"), false);
    await page.waitForFunction(
      () => getComputedStyle(document.querySelector(".settings-area")).opacity === "1",
    );
    // The window drag strip (42 px) lies over the top of the peek; a press there reaches the row.
    const peek = await box(page, ".settings-peek-row");
    const y = Math.max(peek.y, 0) + 6;
    assert.ok(y < 42, `the peek row starts at ${peek.y}, below the drag strip`);
    await page.mouse.click(peek.x + peek.width / 2, y);
    await page.waitForSelector(".content-sheet.settings-open", { state: "detached" });
    await settled(page, ".content-sheet");
    assert.equal((await box(page, ".content-sheet")).y, 98);
    assert.equal(await page.locator(".edge-zone").count(), 2);
    await context.close();
  });

  it("the theme editor previews live, cancels cleanly, and saved themes survive a reload", async () => {
    const { page, context } = await openPage(
      browser,
      server.url,
      storedSettings({ appearance: { theme: "parchment" } }),
    );
    await page.click('button[title="Settings"]');
    await page.click("text=Edit themes");
    const row = page.locator(".theme-row", { hasText: "Parchment" });
    await row.hover();
    await row.locator('button[title="Edit"]').click();
    assert.equal(await page.inputValue(".name-field"), "Parchment (Custom)");
    const contentBg = page
      .locator(".colour-row", { hasText: "Content Bg" })
      .locator(".colour-text");
    await contentBg.fill("#102030");
    assert.equal(await cssVar(page, "--content-bg"), "#102030");
    await page.click("text=Cancel");
    assert.equal(await cssVar(page, "--content-bg"), "#f5efe6");

    await row.hover();
    await row.locator('button[title="Edit"]').click();
    await contentBg.fill("#102030");
    await page.fill(".name-field", "Night Paper");
    await page.click("button.save");
    assert.equal((await saved(page)).appearance.theme, "parchment-custom");

    await page.reload();
    await page.waitForSelector(".content-sheet");
    assert.equal(await cssVar(page, "--content-bg"), "#102030");
    assert.equal(await page.getAttribute("html", "data-theme"), "parchment-custom");
    await context.close();
  });
});
