// Accessibility of everything a reader sees, checked with axe-core in headless Chromium against
// quiren-web: every document view, the library, the settings drawer and the popovers in each
// built-in theme, and every step of onboarding. No serious or critical violation is allowed
// (contrast included: text under 24 px needs 4.5:1 on what is painted behind it).
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { runAxe, seriousLines } from "./axe.mjs";
import { DOCUMENT_VIEWS, FILES, THEMES, openDocument, settled, useTheme } from "./views.mjs";
import { withWeb } from "./web-harness.mjs";

async function check(page, where, found) {
  await settled(page);
  for (const line of seriousLines(await runAxe(page))) found.push(`${where}: ${line}`);
}

describe("axe-core finds no serious or critical violation", () => {
  it("in every view, the library, the settings drawer and the popovers, in each built-in theme", async () => {
    const found = [];
    const files = { ...FILES };
    for (const theme of THEMES) files[`gone-${theme}.md`] = `# Soon gone\n\nRead once, then deleted.\n`;
    await withWeb({ files, name: "a11y", viewport: { width: 1400, height: 900 } }, async (app) => {
      const page = await app.open();
      for (const theme of THEMES) {
        await useTheme(app, theme);
        for (const view of DOCUMENT_VIEWS) {
          await openDocument(app, view);
          await check(page, `${theme} ${view.name}`, found);
        }

        // The popovers, each over a document.
        await page.locator('button[title="Switch theme"]').click();
        await page.locator(".quick-selector").waitFor();
        await check(page, `${theme} quick selector`, found);
        await page.keyboard.press("Escape");
        await page.locator(".quick-selector").waitFor({ state: "detached" });
        await page.locator(".add-source-button").click();
        await page.locator(".source-popover").waitFor();
        await check(page, `${theme} add-source menu`, found);
        await page.keyboard.press("Escape");
        await page.locator(".source-popover").waitFor({ state: "detached" });

        // The settings drawer.
        await page.locator('.bottom-bar button[title="Settings"]').click();
        await page.locator(".settings-open").first().waitFor();
        await check(page, `${theme} settings`, found);
        await page.locator('.bottom-bar button[title="Settings"]').click();
        await page.locator(".settings-open").first().waitFor({ state: "detached" });

        // The library: what the sheet shows once the open document is deleted.
        const gone = { name: "gone", file: `gone-${theme}.md`, ready: ".markdown-content" };
        const path = await openDocument(app, gone);
        rmSync(path);
        await page.locator(".library-view").waitFor();
        await check(page, `${theme} library`, found);
      }
      app.assertNoProblems();
    });
    assert.deepEqual(found, []);
  });

  it("on every step of onboarding, in each built-in theme", async () => {
    const found = [];
    for (const theme of THEMES) {
      const config = (c) => {
        c.appearance.theme = theme;
        return c;
      };
      await withWeb({ onboarded: false, config, name: `a11y-onboarding-${theme}` }, async (app) => {
        const page = await app.open();
        await page.locator(".onboarding").waitFor();
        await check(page, `${theme} onboarding welcome`, found);
        await page.click("text=Get Started");
        await check(page, `${theme} onboarding themes`, found);
        await page.click("text=Continue");
        await check(page, `${theme} onboarding folders`, found);
        app.assertNoProblems();
      });
    }
    assert.deepEqual(found, []);
  });
});

