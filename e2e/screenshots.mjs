// Screenshots of every view in the four built-in themes at three window sizes, for people to look
// at (not a test): the document views, the library, the settings drawer, the popovers and
// onboarding. Writes PNGs named SIZE-THEME-VIEW.png into $QUIREN_E2E_OUT/screens.
//   QUIREN_WEB_BIN=… QUIREN_CMD_BIN=… QUIREN_E2E_OUT=e2e/output node e2e/screenshots.mjs
// (e2e/run.sh builds the binaries and sets these; it does not take the pictures.)
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { DOCUMENT_VIEWS, FILES, THEMES, openDocument, settled, useTheme } from "./views.mjs";
import { bins, withWeb } from "./web-harness.mjs";

// QUIREN_SCREEN_SIZES="1400x900,1920x1080" takes only some sizes.
const SIZES = (process.env.QUIREN_SCREEN_SIZES ?? "900x650,1400x900,1920x1080").split(",").map((s) => {
  const [width, height] = s.split("x").map(Number);
  return { width, height };
});
const dir = join(bins.out, "screens");
mkdirSync(dir, { recursive: true });
const shot = (page, size, theme, view) => page.screenshot({ path: join(dir, `${size.width}x${size.height}-${theme}-${view}.png`) });

const files = { ...FILES };
for (const size of SIZES) for (const theme of THEMES) files[`gone-${size.width}-${theme}.md`] = "# Soon gone\n\nRead once, then deleted.\n";
let count = 0;

await withWeb({ files, name: "screens", viewport: SIZES[0] }, async (app) => {
  const page = await app.open();
  for (const size of SIZES) {
    await page.setViewportSize(size);
    for (const theme of THEMES) {
      await useTheme(app, theme);
      for (const view of DOCUMENT_VIEWS) {
        await openDocument(app, view);
        await settled(page);
        await shot(page, size, theme, view.name);
        count++;
      }
      await page.locator('button[title="Switch theme"]').click();
      await page.locator(".quick-selector").waitFor();
      await settled(page);
      await shot(page, size, theme, "quick-selector");
      await page.keyboard.press("Escape");
      await page.locator(".quick-selector").waitFor({ state: "detached" });
      await page.locator(".add-source-button").click().catch(() => {});
      if (await page.locator(".source-popover").count()) {
        await settled(page);
        await shot(page, size, theme, "add-source");
        await page.keyboard.press("Escape");
        await page.locator(".source-popover").waitFor({ state: "detached" });
      }
      await page.locator('.bottom-bar button[title="Settings"]').click();
      await page.locator(".settings-open").first().waitFor();
      await settled(page);
      await shot(page, size, theme, "settings");
      await page.locator('.bottom-bar button[title="Settings"]').click();
      await page.locator(".settings-open").first().waitFor({ state: "detached" });
      const gone = await openDocument(app, { file: `gone-${size.width}-${theme}.md`, ready: ".markdown-content" });
      rmSync(gone);
      await page.locator(".library-view").waitFor();
      await settled(page);
      await shot(page, size, theme, "library");
      count += 4;
    }
  }
});

for (const size of SIZES) {
  for (const theme of THEMES) {
    const config = (c) => {
      c.appearance.theme = theme;
      return c;
    };
    await withWeb({ onboarded: false, config, name: "screens-onboarding", viewport: size }, async (app) => {
      const page = await app.open();
      await page.locator(".onboarding").waitFor();
      await settled(page);
      await shot(page, size, theme, "onboarding");
      count++;
    });
  }
}
console.log(`${count} screenshots in ${dir}`);
