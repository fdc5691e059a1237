// At home on a Linux desktop, in quiren-web: the page's title names the open document, the texts
// speak of this computer and its file manager, and documents deleted or moved since they were
// read show as missing in the library, with "Remove" and "Locate…" that work.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";
import { FILES, openDocument } from "./views.mjs";
import { withWeb } from "./web-harness.mjs";

const files = { ...FILES, "gone.md": "# Gone\n\nSoon deleted.\n", "moving.md": "# Moving\n\nSoon moved.\n" };
const recentPaths = (app) => app.cmd("get_recent_files", { limit: 20 }).map((e) => e.path);

describe("at home on Linux", () => {
  it("the page title follows the open document", async () => {
    await withWeb({ files, name: "linux-title" }, async (app) => {
      const page = await app.open();
      await openDocument(app, { file: "notes.md", ready: ".markdown-content h2" });
      await page.waitForFunction(() => document.title === "notes.md — Quiren");
      await openDocument(app, { file: "table.csv", ready: ".csv-table td" });
      await page.waitForFunction(() => document.title === "table.csv — Quiren");
      // No document: the product name alone.
      const gone = await openDocument(app, { file: "gone.md", ready: ".markdown-content" });
      rmSync(gone);
      await page.locator(".library-view").waitFor();
      await page.waitForFunction(() => document.title === "Quiren");
      app.assertNoProblems();
    });
  });

  it("texts name this computer and its file manager", async () => {
    await withWeb({ files, name: "linux-words" }, async (app) => {
      const page = await app.open();
      await page.locator(".add-source-button").click();
      await page.locator(".source-popover >> text=Add a folder from your computer").waitFor();
      assert.equal(await page.locator(".source-popover >> text=/Mac/").count(), 0);
      await page.keyboard.press("Escape");
      await openDocument(app, { file: "notes.md", ready: ".markdown-content h2" });
      await page.locator('button[title="Share"]').click();
      await page.locator("text=Show in Files").waitFor();
      assert.equal(await page.locator("text=Finder").count(), 0);
      app.assertNoProblems();
    });
  });

  it("missing documents in the library can be removed or located", async () => {
    await withWeb({ files, name: "linux-missing" }, async (app) => {
      const page = await app.open();
      const gone = await openDocument(app, { file: "gone.md", ready: ".markdown-content" });
      await page.locator(".left-sidebar .file-card").first().waitFor();
      const moving = await openDocument(app, { file: "moving.md", ready: ".markdown-content" });
      await page.locator(`.file-card.current[title="${moving}"]`).waitFor();
      const elsewhere = join(app.workspace, "elsewhere");
      mkdirSync(elsewhere);
      rmSync(gone);
      renameSync(moving, join(elsewhere, "moving.md"));
      await page.locator(".library-view").waitFor();

      const card = (path) => page.locator(".library-item", { has: page.locator(`.doc-card[title="Missing: ${path}"]`) });
      await card(gone).first().waitFor();
      await card(moving).first().waitFor();
      // A missing card does nothing when clicked: it names what is missing.
      assert.equal(await card(gone).first().locator(".subtitle").textContent(), "Missing");

      await card(gone).first().locator("text=Remove").click();
      await card(gone).first().waitFor({ state: "detached" });
      assert.ok(!recentPaths(app).includes(gone), "removed from the library");

      page.once("dialog", (d) => d.accept(elsewhere));
      await card(moving).first().locator("text=Locate…").click();
      const moved = join(elsewhere, "moving.md");
      await page.locator(".markdown-content >> text=Soon moved.").waitFor();
      await page.waitForFunction(() => document.title === "moving.md — Quiren");
      const recent = recentPaths(app);
      assert.ok(recent.includes(moved) && !recent.includes(moving), `recent: ${recent}`);
      app.assertNoProblems();
    });
  });
});
