// The workspace from the user's side, against quiren-web in headless Chromium: onboarding on
// first launch, adding and removing folders, format filters, opening documents from the tree and
// the library, documents changing on disk, pinning, and an HTML export that lands on disk.
//
// In the browser the folder picker is a typed path (a prompt), and the save dialog is a prompt
// whose answer ends in a download: those are the ways a user of quiren-web has, so they are the
// ways these tests take.
import test from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, renameSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { bins, withWeb } from "./web-harness.mjs";

const TIMEOUT = 30000;
// Enough text below a document's first lines that it scrolls.
const FILLER = Array.from({ length: 60 }, (_, i) => `\nParagraph ${i} of the long middle part.\n`).join("");

// --- helpers ------------------------------------------------------------------------------------

/** Polls `probe` until it returns something truthy; the value is returned. */
async function eventually(probe, what, timeout = TIMEOUT) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Answers the next prompt of the page with `value` (null cancels it); resolves with what it asked. */
function answerPrompt(page, value) {
  return new Promise((resolve) => {
    page.once("dialog", async (dialog) => {
      const asked = { type: dialog.type(), message: dialog.message(), defaultValue: dialog.defaultValue() };
      if (value === null) await dialog.dismiss();
      else await dialog.accept(value);
      resolve(asked);
    });
  });
}

/** Waits until nothing inside `selector` is still animating (slides, fades, springs). */
async function settled(page, selector) {
  await page.waitForFunction((sel) => {
    const el = document.querySelector(sel);
    return !!el && el.getAnimations({ subtree: true }).every((a) => a.playState !== "running");
  }, selector, { timeout: TIMEOUT });
}

/** Fires a drop of `paths` (as file:// addresses, the way a web view hands them over) on `selector`. */
async function dropPaths(page, selector, paths) {
  const uris = paths.map((p) => pathToFileURL(p).href).join("\r\n");
  await page.locator(selector).evaluate((el, list) => {
    const data = new DataTransfer();
    data.setData("text/uri-list", list);
    el.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data }));
    el.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }));
  }, uris);
}

const treeRow = (page, path) => page.locator(`.file-tree .tree-row[title="${path}"]`);
const fileCard = (page, path) => page.locator(`.file-tree .file-card[title="${path}"]`);

async function expand(page, path) {
  const row = treeRow(page, path);
  await row.waitFor();
  if ((await row.getAttribute("aria-expanded")) !== "true") await row.click();
  await page.waitForFunction((p) => document.querySelector(`.tree-row[title="${p}"]`)?.getAttribute("aria-expanded") === "true", path);
}

/** Paths of the file cards the tree shows right now. */
const shownCards = (page) => page.$$eval(".file-tree .file-card", (cards) => cards.map((c) => c.getAttribute("title")));

async function waitForCards(page, { present = [], absent = [] }) {
  await page.waitForFunction(([want, gone]) => {
    const shown = new Set([...document.querySelectorAll(".file-tree .file-card")].map((c) => c.getAttribute("title")));
    return want.every((p) => shown.has(p)) && gone.every((p) => !shown.has(p));
  }, [present, absent], { timeout: TIMEOUT });
}

async function openSettings(page) {
  await page.locator('.bottom-bar button[title="Settings"]').click();
  await page.locator(".settings-area.open").waitFor();
  await settled(page, ".settings-area");
}

/** The configuration as stored on disk, read by a fresh quiren-cmd. */
const storedSettings = (app) => app.cmd("get_settings");

// --- onboarding ---------------------------------------------------------------------------------

test("first launch: onboarding chooses a look and folders, then hands over to the main layout", async () => {
  await withWeb({
    name: "onboarding-done",
    onboarded: false,
    files: { "notes/first.md": "# First\n", "extra/second.md": "# Second\n", "plain.txt": "not a folder\n" },
  }, async (app) => {
    const { page, workspace } = app;
    const notes = join(workspace, "notes");
    const extra = join(workspace, "extra");
    await app.open();

    // Step 1 instead of the main layout.
    await page.locator(".onboarding").waitFor();
    assert.equal(await page.locator(".main-layout").count(), 0);
    const current = page.locator(".onboarding .step.current");
    await assert.doesNotReject(current.locator("h1", { hasText: "Quiren" }).waitFor());
    await page.evaluate(() => document.fonts.ready);
    await settled(page, ".onboarding");
    await app.screenshot("workspace-onboarding");

    await current.getByRole("button", { name: "Get Started" }).click();
    await current.locator("h2", { hasText: "Choose your look" }).waitFor();
    await settled(page, ".onboarding");
    await current.locator('.theme-card[title="Parchment"]').click();
    await current.getByRole("button", { name: "Mono" }).click();
    // Both are stored at once, and the screen itself wears the new look.
    await eventually(async () => {
      const c = storedSettings(app);
      return c.appearance.theme === "parchment" && c.appearance.font === "mono" && !c.onboarded;
    }, "theme and font stored during onboarding");
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--content-bg").trim()), "#f5efe6");

    await current.getByRole("button", { name: "Continue" }).click();
    await current.locator("h2", { hasText: "Add your documents" }).waitFor();
    await settled(page, ".onboarding");
    const done = current.getByRole("button", { name: "Done" });
    assert.equal(await done.isDisabled(), true, "Done waits for a folder");

    // "Browse..." is a typed path in the browser; the same folder twice gives one pill, and a
    // cancelled or mistyped answer adds nothing.
    const pills = current.locator(".folder-pill");
    for (const answer of [notes, notes, null, join(workspace, "missing")]) {
      const asked = answerPrompt(page, answer);
      await current.getByRole("button", { name: "Browse..." }).click();
      await asked;
    }
    await eventually(async () => (await pills.count()) === 1, "one pill");
    assert.equal(await pills.first().getAttribute("title"), notes);

    // A dropped folder is added by its path; a dropped file is not a folder and is left out.
    await dropPaths(page, ".onboarding .drop-zone", [extra, join(workspace, "plain.txt")]);
    await eventually(async () => (await pills.count()) === 2, "the dropped folder's pill");
    assert.deepEqual(await pills.evaluateAll((els) => els.map((e) => e.getAttribute("title"))), [notes, extra]);
    await app.screenshot("workspace-onboarding-folders");

    // Removing a pill and adding it back keeps the order of choice.
    await pills.nth(0).getByTitle("Remove").click();
    await eventually(async () => (await pills.count()) === 1, "the pill removed");
    const again = answerPrompt(page, notes);
    await current.getByRole("button", { name: "Browse..." }).click();
    await again;
    await eventually(async () => (await pills.count()) === 2, "the pill back");
    assert.equal(await done.isDisabled(), false);

    await done.click();
    await page.locator(".main-layout").waitFor();
    await assert.doesNotReject(treeRow(page, extra).waitFor());
    await assert.doesNotReject(treeRow(page, notes).waitFor());
    const stored = storedSettings(app);
    assert.equal(stored.onboarded, true);
    const paths = stored.directories.map((d) => d.path);
    assert.deepEqual(paths.filter((p) => p.startsWith(workspace)), [extra, notes]);
    assert.ok(stored.directories.every((d) => d.enabled_formats === null));

    // The page now follows the folders it was given, though they were added after launch.
    await expand(page, notes);
    await waitForCards(page, { present: [join(notes, "first.md")] });
    writeFileSync(join(notes, "later.md"), "# Later\n");
    await waitForCards(page, { present: [join(notes, "later.md")] });
    app.assertNoProblems();
  });
});

test("first launch: \"Skip — I'll add later\" finishes onboarding without folders", async () => {
  await withWeb({ name: "onboarding-skip", onboarded: false, files: { "a.md": "# A\n" } }, async (app) => {
    const { page, workspace } = app;
    await app.open();
    const current = page.locator(".onboarding .step.current");
    await current.getByRole("button", { name: "Get Started" }).click();
    await current.getByRole("button", { name: "Continue" }).click();
    await current.locator("h2", { hasText: "Add your documents" }).waitFor();
    await current.getByRole("button", { name: "Skip — I'll add later" }).click();
    await page.locator(".main-layout").waitFor();
    const stored = storedSettings(app);
    assert.equal(stored.onboarded, true);
    assert.ok(!stored.directories.some((d) => d.path.startsWith(workspace)), JSON.stringify(stored.directories));
    assert.equal(await treeRow(page, workspace).count(), 0);
    app.assertNoProblems();
  });
});

// --- folders and formats --------------------------------------------------------------------------

test("folders are added from the add-source menu, the settings drawer and a drop, and removed again", async () => {
  await withWeb({
    name: "folders",
    files: { "docs/a.md": "# A\n", "more/b.md": "# B\n", "dropped/c.md": "# C\n" },
    config: (c) => ({ ...c, directories: c.directories.map((d) => ({ ...d, path: join(d.path, "docs") })) }),
  }, async (app) => {
    const { page, workspace } = app;
    const [docs, more, dropped] = ["docs", "more", "dropped"].map((n) => join(workspace, n));
    await app.open();
    await treeRow(page, docs).waitFor();

    // "Add Source" → "Local Directory": a typed path joins the workspace and the tree.
    const addLocal = async (answer) => {
      await page.getByRole("button", { name: "Add Source" }).click();
      await page.locator(".source-popover").waitFor();
      const asked = answerPrompt(page, answer);
      await page.locator(".source-popover").getByRole("button", { name: /Local Directory/ }).click();
      await asked;
      await page.locator(".source-popover").waitFor({ state: "detached" });
    };
    await addLocal(more);
    await treeRow(page, more).waitFor();
    await eventually(() => storedSettings(app).directories.some((d) => d.path === more), "the folder stored");
    // The same folder again, or a cancelled picker, changes nothing.
    await addLocal(more);
    await addLocal(null);
    const rowsNow = await page.locator(".file-tree > .tree-row").evaluateAll((rs) => rs.map((r) => r.getAttribute("title")));
    assert.equal(rowsNow.filter((p) => p === more).length, 1);
    assert.equal(storedSettings(app).directories.filter((d) => d.path === more).length, 1);

    // A folder dropped on the sidebar joins too.
    await dropPaths(page, ".workspace-sidebar", [dropped]);
    await treeRow(page, dropped).waitFor();

    // The settings drawer lists them; "Remove directory" takes one out of the tree and the file.
    await openSettings(page);
    const library = page.locator(".settings-card", { hasText: "Directories" });
    const dirRow = (p) => library.locator(".directory-row", { has: page.locator(`.path[title="${p}"]`) });
    for (const p of [docs, more, dropped]) await dirRow(p).waitFor();
    await dirRow(more).getByTitle("Remove directory").click();
    await treeRow(page, more).waitFor({ state: "detached" });
    await dirRow(more).waitFor({ state: "detached" });
    await eventually(() => !storedSettings(app).directories.some((d) => d.path === more), "the folder removed on disk");

    // "Add Directory" in the Library card brings it back.
    const asked = answerPrompt(page, more);
    await library.getByRole("button", { name: "Add Directory" }).click();
    assert.equal((await asked).type, "prompt");
    await dirRow(more).waitFor();
    await treeRow(page, more).waitFor();
    app.assertNoProblems();
  });
});

test("format overrides of one folder and the global format chips decide what the tree shows", async () => {
  const files = {
    "docs/a.md": "# A\n", "docs/b.csv": "x,y\n1,2\n", "docs/c.json": "{}\n", "docs/d.txt": "d\n",
    "other/e.json": "[]\n", "other/f.md": "# F\n",
  };
  await withWeb({
    name: "formats",
    files,
    config: (c) => {
      const root = c.directories[0].path;
      return { ...c, directories: [{ path: join(root, "docs"), enabled_formats: null }, { path: join(root, "other"), enabled_formats: null }] };
    },
  }, async (app) => {
    const { page, workspace } = app;
    const docs = join(workspace, "docs");
    const other = join(workspace, "other");
    const p = (rel) => join(workspace, rel);
    await app.open();
    await expand(page, docs);
    await expand(page, other);
    await waitForCards(page, { present: Object.keys(files).map(p) });

    await openSettings(page);
    const library = page.locator(".settings-card", { hasText: "Directories" });
    const dirRow = (d) => library.locator(".directory-row", { has: page.locator(`.path[title="${d}"]`) });
    const overrides = library.locator(".directories .chip-row");
    const globalChip = (name) => library.locator(".formats-heading ~ .chip-row .toggle-chip", { hasText: name });

    // Turning CSV off for one folder: that folder stores the global list without it.
    await dirRow(docs).getByTitle("Format overrides").click();
    await overrides.waitFor();
    assert.equal(await overrides.count(), 1);
    const csv = overrides.locator(".toggle-chip", { hasText: "CSV" });
    assert.equal(await csv.getAttribute("aria-checked"), "true");
    await csv.click();
    await waitForCards(page, { absent: [p("docs/b.csv")], present: [p("docs/a.md"), p("docs/c.json")] });
    assert.equal(await csv.getAttribute("aria-checked"), "false");
    const globalList = storedSettings(app).defaults.enabled_formats;
    await eventually(() => {
      const stored = storedSettings(app).directories.find((d) => d.path === docs);
      return JSON.stringify(stored.enabled_formats) === JSON.stringify(globalList.filter((f) => f !== "csv"));
    }, "the folder's own format list stored");

    // Opening the other folder's overrides closes the first.
    await dirRow(other).getByTitle("Format overrides").click();
    await eventually(async () => (await dirRow(other).getByTitle("Format overrides").getAttribute("aria-expanded")) === "true", "second open");
    await eventually(async () => (await overrides.count()) === 1, "only one override row open");
    assert.equal(await dirRow(docs).getByTitle("Format overrides").getAttribute("aria-expanded"), "false");
    await dirRow(other).getByTitle("Format overrides").click();
    await eventually(async () => (await overrides.count()) === 0, "override rows closed");

    // The global JSON chip: the folder that follows the global list loses its JSON file, the one
    // with its own list keeps it.
    await globalChip("JSON").click();
    await waitForCards(page, { absent: [p("other/e.json")], present: [p("other/f.md"), p("docs/c.json")] });
    assert.equal(await globalChip("JSON").getAttribute("aria-checked"), "false");
    await eventually(() => !storedSettings(app).defaults.enabled_formats.includes("json"), "global list stored");
    await globalChip("JSON").click();
    await waitForCards(page, { present: [p("other/e.json")] });
    await page.locator(".settings-area").evaluate((el) => el.scrollTo(0, 0));
    await page.waitForFunction(() => !document.querySelector(".toggle-chip.pulsing"));
    await settled(page, ".settings-area");
    await app.screenshot("workspace-settings");
    app.assertNoProblems();
  });
});

// --- documents on disk ----------------------------------------------------------------------------

test("the tree and the open document follow files created, saved over, renamed over and deleted", async () => {
  await withWeb({
    name: "file-events",
    files: { "notes/live.md": `# Live\n\nVersion one.\n${FILLER}`, "notes/other.md": "# Other\n" },
  }, async (app) => {
    const { page, workspace } = app;
    const notes = join(workspace, "notes");
    const live = join(notes, "live.md");
    await app.open();
    await expand(page, workspace);
    await expand(page, notes);
    await fileCard(page, live).click();
    await page.waitForFunction(() => document.querySelector(".markdown-content")?.textContent.includes("Version one."));
    assert.equal(await page.locator(`.file-tree .file-card.current[title="${live}"]`).count(), 1);

    // Mark the viewer, and note whether the library ever shows while the document lives on.
    await page.evaluate(() => {
      document.querySelector(".markdown-viewer").__mark = "same";
      window.__libraryShown = false;
      new MutationObserver(() => {
        if (document.querySelector(".library-view")) window.__libraryShown = true;
      }).observe(document.body, { childList: true, subtree: true });
    });
    // Read halfway down: a save must not move the reader.
    await page.locator('.content-sheet:not([aria-busy="true"])').waitFor();
    const sheet = page.locator(".content-sheet");
    const position = await sheet.evaluate((el) => {
      el.scrollTop = Math.round((el.scrollHeight - el.clientHeight) / 2);
      return el.scrollTop;
    });
    assert.ok(position > 200, `the document scrolls (${position})`);
    const showsInPlace = async (words) => {
      await page.waitForFunction((w) => document.querySelector(".markdown-content")?.textContent.includes(w), words, { timeout: TIMEOUT });
      assert.equal(await page.evaluate(() => document.querySelector(".markdown-viewer")?.__mark), "same", `${words}: re-rendered in place`);
      assert.ok(Math.abs((await sheet.evaluate((el) => el.scrollTop)) - position) <= 2, `${words}: the reading position stays`);
    };

    // Saved in place.
    writeFileSync(live, `# Live\n\nVersion two.\n${FILLER}`);
    await showsInPlace("Version two.");
    // Written to a new file and renamed over the open one.
    const temp = join(notes, ".live.md.swp");
    writeFileSync(temp, `# Live\n\nVersion three.\n${FILLER}`);
    renameSync(temp, live);
    await showsInPlace("Version three.");
    // Deleted and written again.
    unlinkSync(live);
    writeFileSync(live, `# Live\n\nVersion four.\n${FILLER}`);
    await showsInPlace("Version four.");
    // Give a late removal check its chance to (wrongly) close the document.
    await page.waitForTimeout(1500);
    assert.equal(await page.evaluate(() => window.__libraryShown), false, "the library never showed while the file existed");
    await showsInPlace("Version four.");

    // Files appearing and disappearing in the tree.
    const fresh = join(notes, "fresh.md");
    writeFileSync(fresh, "# Fresh\n");
    await waitForCards(page, { present: [fresh, live] });
    unlinkSync(join(notes, "other.md"));
    await waitForCards(page, { absent: [join(notes, "other.md")], present: [fresh, live] });

    // Gone for good: the sheet falls back to the library and the card leaves the tree.
    unlinkSync(live);
    await page.locator(".library-view").waitFor();
    await waitForCards(page, { absent: [live], present: [fresh] });
    assert.equal(await page.locator(".markdown-viewer").count(), 0);

    // A folder copy of a thousand files costs a handful of scans, not a thousand.
    const scans = [];
    page.on("request", (r) => {
      if (r.url().endsWith("/api/invoke/scan_directory") && JSON.parse(r.postData() ?? "{}").path === workspace) scans.push(Date.now());
    });
    const quiet = (ms) => eventually(() => scans.length === 0 || Date.now() - scans[scans.length - 1] > ms, "quiet");
    await page.waitForTimeout(1000);
    await quiet(1000);
    scans.length = 0;
    const burst = join(workspace, "burst");
    mkdirSync(burst);
    const names = Array.from({ length: 1000 }, (_, i) => join(burst, `n${String(i).padStart(4, "0")}.md`));
    for (const [i, name] of names.entries()) writeFileSync(name, `# Note ${i}\n`);
    await expand(page, burst);
    await page.waitForFunction((dir) => document.querySelectorAll(`.file-tree .file-card[title^="${dir}/"]`).length === 1000, burst, { timeout: 60000 });
    await quiet(2000);
    console.log(`a burst of 1000 new files caused ${scans.length} scans of the folder`);
    assert.ok(scans.length >= 1 && scans.length <= 10, `scans for the burst: ${scans.length}`);
    rmSync(burst, { recursive: true });
    await treeRow(page, burst).waitFor({ state: "detached" });
    app.assertNoProblems();
  });
});

// --- library, pinning and export --------------------------------------------------------------------

test("library and pins: open from the library, pin from its card and from the sheet footer, export HTML to disk", async () => {
  await withWeb({
    name: "library",
    files: { "notes/alpha.md": "# Alpha\n\nThe first letter.\n", "notes/beta.md": "# Beta\n\nThe *second* letter.\n", "notes/gone.md": "# Gone\n\nSoon gone.\n" },
    config: (c) => ({ ...c, appearance: { ...c.appearance, theme: "parchment" } }),
  }, async (app) => {
    const { page, workspace } = app;
    const notes = join(workspace, "notes");
    const [alpha, beta, gone] = ["alpha", "beta", "gone"].map((n) => join(notes, `${n}.md`));
    await app.open();
    await expand(page, workspace);
    await expand(page, notes);
    for (const [path, words] of [[alpha, "The first letter."], [beta, "The second letter."], [gone, "Soon gone."]]) {
      await fileCard(page, path).click();
      await page.waitForFunction((w) => document.querySelector(".markdown-content")?.textContent.includes(w), words);
    }
    await eventually(() => app.cmd("get_recent_files", { limit: 20 }).length >= 3, "three documents recorded");

    // No document left: the library shows what was read.
    unlinkSync(gone);
    const view = page.locator(".library-view");
    await view.waitFor();
    const card = (path) => view.locator(`.doc-card[title="${path}"]`);
    await card(alpha).waitFor();
    await card(beta).waitFor();
    assert.equal(await view.locator("h2", { hasText: "Pinned" }).count(), 0);
    // A document wears the same cover in the library as in the tree.
    const treeCover = await page.locator(`.file-tree .file-card[title="${alpha}"] .cover`).evaluate((e) => getComputedStyle(e).backgroundImage);
    assert.match(treeCover, /^linear-gradient/);
    assert.equal(await card(alpha).evaluate((e) => getComputedStyle(e).backgroundImage), treeCover);

    // Pin from the library card.
    const alphaItem = view.locator(".library-item", { has: page.locator(`.doc-card[title="${alpha}"]`) }).first();
    await alphaItem.hover();
    await alphaItem.getByTitle("Pin").click();
    const pinned = view.locator("section", { has: page.locator("h2", { hasText: "Pinned" }) });
    await pinned.locator(`.doc-card[title="${alpha}"]`).waitFor();
    await eventually(() => app.cmd("get_pinned_files").map((e) => e.path).join() === alpha, "alpha pinned on disk");
    await page.mouse.move(5, 5);
    await settled(page, ".library-view");
    await app.screenshot("workspace-library");

    // Open from the library.
    await card(beta).first().click();
    await page.waitForFunction(() => document.querySelector(".markdown-content")?.textContent.includes("The second letter."));

    // Pin from the sheet footer, unpin, pin again.
    const footerPin = page.locator(".sheet-footer .pin-button");
    for (const [want, count] of [["true", 2], ["false", 1], ["true", 2]]) {
      await footerPin.click();
      await eventually(async () => (await footerPin.getAttribute("aria-pressed")) === want, `footer pin ${want}`);
      await eventually(() => app.cmd("get_pinned_files").length === count, `${count} pinned on disk`);
    }
    assert.deepEqual(app.cmd("get_pinned_files").map((e) => e.path).sort(), [alpha, beta].sort());

    // Export HTML: the browser's save step asks for a name, the text arrives as a download.
    await page.locator('.bottom-bar button[title="Share"]').click();
    await page.locator(".export-popover").waitFor();
    const asked = answerPrompt(page, "beta.html");
    const downloading = page.waitForEvent("download", { timeout: TIMEOUT });
    await page.locator(".export-popover").getByRole("menuitem", { name: "Export HTML" }).click();
    assert.equal((await asked).defaultValue, "beta.html");
    const download = await downloading;
    assert.equal(download.suggestedFilename(), "beta.html");
    const written = join(bins.out, "workspace-export-beta.html");
    await download.saveAs(written);
    await page.locator(".export-popover").waitFor({ state: "detached" });
    const html = readFileSync(written, "utf8");
    assert.match(html, /^<!DOCTYPE html>/i);
    assert.match(html, /<h1[^>]*>Beta<\/h1>/);
    assert.match(html, /<em>second<\/em>/);
    assert.match(html, /background: #f5efe6/, "the parchment theme's page colour");
    assert.doesNotMatch(html, /<script/i);
    app.assertNoProblems();
  });
});
